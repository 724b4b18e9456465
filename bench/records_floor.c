/* The floors of the records' figures: the lookup, the ranking and the player list done by a plain
   C program of our own, as fast as we know how without the program's rules for shared files
   (no locks, no journal, no temporary names, no Ctrl-C): blocks of whole records read with
   read(), a radix sort, integer formatting, blocks written with write(). Each writes the same
   bytes as the program, under a name of its own beside the program's file, and klavo_bench
   checks that before it measures. The registry is taken to be whole records and its values such
   as the games write (finite, numbers within their fields or far beyond them). */
#include "records_floor.h"

#include <fcntl.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* 1724 records of 38 bytes make 65512 bytes, the most whole records that fit in 64 KiB, so a full
   read ends on a record boundary and no record is split between two blocks. */
enum { kRecord = 38, kBlockRecords = 1724, kOutBlock = 1 << 16 };

typedef unsigned __int128 u128;

/* The two digits of v, for v from 0 to 99, stand at offset 2 * v: 42 is at offset 84. */
static const char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

/* Copied rather than read through a cast pointer, since records of 38 bytes leave many fields
   unaligned. The bytes are taken in the machine's own order. */
static uint16_t get16(const unsigned char* p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}

static uint32_t get32(const unsigned char* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

/* Zero counts as one digit; putScaled, which wants none for it, tests for zero before calling. */
static int digitCount(uint64_t v) {
  int n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

/* Exactly n digits of v at out, zeros in front. */
static void putDigits(char* out, uint64_t v, int n) {
  /* Filled from the right, two digits at a time; an odd n leaves the front digit to the last step.
     7 in two digits gives "07", and n = 0 writes nothing, which putScaled relies on for values
     below one. */
  char* at = out + n;
  for (; n >= 2; n -= 2) {
    at -= 2;
    memcpy(at, kPairs + v % 100 * 2, 2);
    v /= 100;
  }
  if (n == 1) *--at = (char)('0' + v % 10);
}

static uint64_t power10(int n) {
  uint64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

/* value = m * 2^e exactly, m below 2^53. */
static void split(double value, uint64_t* m, int* e) {
  uint64_t bits;
  memcpy(&bits, &value, 8);
  /* A biased exponent of 0 marks zero and the subnormals, which have no hidden bit and share the
     scale of exponent 1. 1075 is the bias of 1023 plus the 52 fraction bits: 1.0 gives m = 2^52
     and e = -52. */
  int biased = (int)(bits >> 52 & 0x7ff);
  *m = bits & ((1ull << 52) - 1);
  if (biased != 0) *m |= 1ull << 52;
  *e = (biased != 0 ? biased : 1) - 1075;
}

/* The first seven significant digits of magnitude > 0, rounded half up, at out; returns the
   decimal exponent of the first. Whole numbers below 2^64 by 64-bit division, the rest by the
   128-bit product with a power of five. */
static int sevenDigits(double magnitude, char out[7]) {
  uint64_t m, digits;
  int e, exponent, up = 0;
  /* Stripping the low zero bits next lets whole numbers show themselves by e >= 0: 1.0 becomes m =
     1, e = 0. That loop would not end for m = 0, hence the demand that magnitude be above zero. */
  split(magnitude, &m, &e);
  while ((m & 1) == 0) m >>= 1, ++e;
  /* With m below 2^53 and a shift of at most 10, v stays below 2^64. */
  if (e >= 0 && e < 11) {
    uint64_t v = m << e;
    int n = digitCount(v);
    exponent = n - 1;
    if (n <= 7) {
      digits = v * power10(7 - n);
    } else {
      uint64_t unit = power10(n - 7), rest;
      digits = v / unit;
      rest = v % unit;
      /* Twice rest against unit, written so that nothing can overflow. 12345675 gives digits
         1234567 and rest 5 of unit 10, so it rounds up to 1234568. */
      up = rest >= unit - rest;
    }
  } else {
    /* Only an estimate: log10 can land on the wrong side of a power of ten, so the loop below
       moves the exponent by one and recomputes until q has exactly seven digits. */
    exponent = (int)floor(log10(magnitude));
    for (;;) {
      /* For 0.5, m = 1, e = -1 and exponent = -1, so s = 7 and q = 5^7 * 2^6 = 5000000. Singles
         widened to double stay within 128 bits even near 1e-38, where a 24-bit m meets 5^44; a
         wider m at such exponents would not. */
      int s = 6 - exponent; /* magnitude * 10^s = m * 5^s * 2^(e + s) */
      u128 num = m, den = 1, q, r;
      for (int i = 0; i < s; ++i) num *= 5;
      for (int i = 0; i < -s; ++i) den *= 5;
      if (e + s >= 0)
        num <<= e + s;
      else
        den <<= -(e + s);
      q = num / den;
      r = num % den;
      if (q < 1000000) {
        --exponent;
        continue;
      }
      if (q >= 10000000) {
        ++exponent;
        continue;
      }
      digits = (uint64_t)q;
      up = r >= den - r;
      break;
    }
  }
  /* Rounding can carry into an eighth digit: 9999999.5 becomes 10000000, kept as 1000000 with the
     exponent raised from 6 to 7. */
  if (up && ++digits == 10000000) {
    digits = 1000000;
    ++exponent;
  }
  putDigits(out, digits, 7);
  return exponent;
}

static char* putExponential(char* out, double magnitude) {
  char d[7];
  /* Trailing zeros are dropped but the first digit stays, and the point appears only when digits
     follow it: 123.5 gives 1.235E+02, ten million gives 1E+07. */
  int exponent = sevenDigits(magnitude, d), n = 7;
  while (n > 1 && d[n - 1] == '0') --n;
  *out++ = d[0];
  if (n > 1) {
    *out++ = '.';
    memcpy(out, d + 1, n - 1);
    out += n - 1;
  }
  *out++ = 'E';
  *out++ = exponent < 0 ? '-' : '+';
  if (exponent < 0) exponent = -exponent;
  int width = exponent >= 100 ? 3 : 2;
  putDigits(out, exponent, width);
  return out + width;
}

/* A field of positions "#" and the given decimals (0 for none, 2 with the point) holding
   round(|value| * 10^decimals) = scaled. */
static char* putScaled(char* out, int positions, int decimals, int negative, uint64_t scaled,
                       double magnitude) {
  uint64_t unit = power10(decimals);
  uint64_t whole = scaled / unit;
  int wholeDigits = whole == 0 ? 0 : digitCount(whole);
  /* The sign takes one of the positions. A number up to four places too wide is written in full
     after a "%", as 1234 in three positions gives %1234; beyond that it turns exponential, as
     12345678 gives %1.234568E+07. */
  int excess = wholeDigits + negative - positions;
  if (excess > 4) {
    *out++ = '%';
    if (negative) *out++ = '-';
    return putExponential(out, magnitude);
  }
  if (excess > 0) {
    *out++ = '%';
    if (negative) *out++ = '-';
  } else {
    /* The zero before the point is written only if a position is left for it: 0.25 in four
       positions gives three blanks and 0.25. */
    int zero = wholeDigits == 0 && excess < 0;
    int blanks = -excess - zero;
    memset(out, ' ', blanks);
    out += blanks;
    if (negative) *out++ = '-';
    if (zero) *out++ = '0';
  }
  putDigits(out, whole, wholeDigits);
  out += wholeDigits;
  if (decimals > 0) {
    *out++ = '.';
    putDigits(out, scaled % unit, decimals);
    out += decimals;
  }
  return out;
}

static char* putWholeField(char* out, int positions, long value) {
  /* Negating as unsigned keeps the lowest long, whose magnitude no long can hold, from
     overflowing. */
  uint64_t magnitude = value < 0 ? 0 - (uint64_t)value : (uint64_t)value;
  return putScaled(out, positions, 0, value < 0, magnitude, (double)magnitude);
}

/* Two decimals of a single, rounded half up from its exact value. */
static char* putHundredths(char* out, int positions, float value) {
  double magnitude = fabs((double)value);
  uint64_t m, scaled;
  int e;
  split(magnitude, &m, &e);
  if (e >= 0) {
    /* 2^52 or more: far too wide for any field of these. */
    *out++ = '%';
    if (value < 0) *out++ = '-';
    return putExponential(out, magnitude);
  }
  /* m * 100 stays below 2^60, so the product is exact and ties are true ties: 0.125 comes to 12.5
     hundredths and rounds to 13. */
  u128 exact = (u128)m * 100;
  int k = -e;
  /* The value is then far below half a hundredth, and a shift by 128 or more would be undefined.
     Zero takes this way too, with k = 1074. */
  if (k >= 128) {
    scaled = 0;
  } else {
    u128 q = exact >> k;
    u128 rest = exact - (q << k);
    scaled = (uint64_t)q + (rest >= ((u128)1 << (k - 1)));
  }
  return putScaled(out, positions, 2, value < 0, scaled, magnitude);
}

/* Control bytes and DEL are replaced one for one, so the field keeps its width; bytes from 128 up
   pass unchanged. */
static char* putText(char* out, const char* text, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    unsigned char c = (unsigned char)text[i];
    out[i] = c < 32 || c == 127 ? '?' : (char)c;
  }
  return out + size;
}

/* The sign has a place of its own, blank for zero and above, and a blank follows: 42 gives " 42 ",
   -5 gives "-5 ". */
static char* putPlainWhole(char* out, long value) {
  uint64_t magnitude = value < 0 ? 0 - (uint64_t)value : (uint64_t)value;
  int n = digitCount(magnitude);
  *out++ = value < 0 ? '-' : ' ';
  putDigits(out, magnitude, n);
  out += n;
  *out++ = ' ';
  return out;
}

static char* putPlainSingle(char* out, float value) {
  /* Zero has to leave here, since sevenDigits cannot take it. */
  if (value == 0) {
    memcpy(out, " 0 ", 3);
    return out + 3;
  }
  *out++ = value < 0 ? '-' : ' ';
  char d[7];
  int exponent = sevenDigits(fabs((double)value), d), n = 7;
  while (n > 1 && d[n - 1] == '0') --n;
  /* n - 1 - exponent is the number of decimals plain notation would need. More than seven of them,
     or a whole part of eight digits or more, goes exponential; 0.05 needs two and becomes .05
     without a leading zero. */
  if (exponent >= 7 || n - 1 - exponent > 7) {
    out = putExponential(out, fabs((double)value));
  } else if (exponent < 0) {
    *out++ = '.';
    memset(out, '0', -exponent - 1);
    out += -exponent - 1;
    memcpy(out, d, n);
    out += n;
  } else if (n <= exponent + 1) {
    memcpy(out, d, n);
    out += n;
    memset(out, '0', exponent + 1 - n);
    out += exponent + 1 - n;
  } else {
    memcpy(out, d, exponent + 1);
    out += exponent + 1;
    *out++ = '.';
    memcpy(out, d + exponent + 1, n - exponent - 1);
    out += n - exponent - 1;
  }
  *out++ = ' ';
  return out;
}

static int writeAll(int fd, const char* data, size_t size) {
  /* write() may take only part of the data, so the rest is offered again. A size of 0 succeeds
     without a call. */
  while (size > 0) {
    ssize_t put = write(fd, data, size);
    if (put <= 0) return -1;
    data += put;
    size -= (size_t)put;
  }
  return 0;
}

long floorLookup(const char* name) {
  static unsigned char block[kBlockRecords * kRecord];
  int fd = open("klavo.who", O_RDONLY);
  if (fd < 0) return -1;
  /* number counts the records of the blocks already done, making found a position in the file from
     1. The scan goes on after a match because a later record of the same name replaces it. */
  long number = 0, found = 0;
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) > 0) {
    long records = got / kRecord;
    for (long i = 0; i < records; ++i)
      if (memcmp(block + i * kRecord, name, 8) == 0) found = number + i + 1;
    number += records;
  }
  close(fd);
  return found;
}

/* Holds all that a printed line needs, so the registry is read once and sorting moves whole
   entries. The name has no terminating NUL. */
struct Entry {
  uint32_t key;
  char name[8];
  float average;
  float missRate;
  int16_t best;
};

/* Turns descending averages into ascending unsigned keys. Above zero the bits are inverted, so 2.0
   (0x3FFFFFFF) comes before 1.0 (0x407FFFFF); below zero the bits already grow with the magnitude.
   Both zeros share one key, and NaN sorts last. */
static uint32_t keyOf(float average) {
  uint32_t bits;
  if (average != average) return UINT32_MAX;
  if (average == 0) average = 0;
  memcpy(&bits, &average, 4);
  return (bits & 0x80000000u) ? bits : ~bits & 0x7fffffffu;
}

static float averageOfKey(uint32_t key) {
  uint32_t bits = (key & 0x80000000u) ? key : ~key & 0x7fffffffu;
  float average;
  memcpy(&average, &bits, 4);
  return average;
}

long floorRanking(const char* ownName, const char* heading, long* ownPosition) {
  static unsigned char block[kBlockRecords * kRecord];
  static char out[kOutBlock];
  int fd = open("klavo.who", O_RDONLY);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) return -1;
  long count = (long)(status.st_size / kRecord);
  /* The extra entry keeps the size above zero for an empty registry. */
  struct Entry* entries = malloc(sizeof *entries * (count + 1));
  struct Entry* spare = malloc(sizeof *spare * (count + 1));
  static uint32_t counts[3][2048];
  memset(counts, 0, sizeof counts);
  long number = 0;
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) > 0) {
    long records = got / kRecord;
    for (long i = 0; i < records; ++i) {
      const unsigned char* r = block + i * kRecord;
      struct Entry* e = &entries[number++];
      int16_t games = (int16_t)get16(r + 18);
      int32_t hits = (int32_t)get32(r + 20), misses = (int32_t)get32(r + 24);
      float recent;
      memcpy(&recent, r + 30, 4);
      /* The order comes from this stored single, not from the average computed below; the first
         figure printed is got back from the key. */
      e->key = keyOf(recent);
      memcpy(e->name, r, 8);
      /* Widened before subtracting, as the difference of two 32-bit counts may not fit in 32 bits. */
      e->average = games == 0 ? 0 : (float)((double)((int64_t)hits - misses) / games);
      int64_t strokes = (int64_t)hits + misses;
      e->missRate = strokes == 0 ? 0 : (float)((double)misses / strokes * 100.0);
      e->best = (int16_t)get16(r + 28);
      /* One read fills the histograms of all three passes, which take 11, 11 and 10 bits of the
         key from the lowest up. */
      ++counts[0][e->key & 2047];
      ++counts[1][e->key >> 11 & 2047];
      ++counts[2][e->key >> 22];
    }
  }
  for (int pass = 0; pass < 3; ++pass) {
    int shift = pass * 11;
    /* When a single bucket holds every entry, the pass would change nothing and is skipped. */
    if (count == 0 || counts[pass][entries[0].key >> shift & 2047] == count) continue;
    uint32_t next[2048], total = 0;
    for (int d = 0; d < 2048; ++d) {
      next[d] = total;
      total += counts[pass][d];
    }
    /* Going forward keeps entries of equal digit in their order. The later passes depend on that,
       and players of equal average stay in registry order. */
    for (long i = 0; i < count; ++i) spare[next[entries[i].key >> shift & 2047]++] = entries[i];
    struct Entry* swap = entries;
    entries = spare;
    spare = swap;
  }
  free(spare);
  close(fd);

  fd = open("klavo-floor.rnk", O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return -1;
  size_t used = strlen(heading);
  memcpy(out, heading, used);
  long rank = 1, guest = 0;
  /* Where the last 32 lines start, and the line 14 above the own line, where the display starts
     drawing when it shows two lines below it. */
  int64_t written = 0, starts[32], ownWindow = 0;
  *ownPosition = 0;
  for (long i = 1; i <= count; ++i) {
    const struct Entry* e = &entries[i - 1];
    /* Flushing at 256 bytes from the end leaves room for a whole line, so the fields below are
       written without checks. */
    if (used > sizeof out - 256) {
      if (writeAll(fd, out, used) != 0) return -1;
      written += used;
      used = 0;
    }
    starts[i % 32] = written + used;
    /* Equal keys share a rank and the next lower one takes its position: 1, 2, 2, 4. */
    if (i > 1 && entries[i - 2].key < e->key) rank = i;
    if (memcmp(e->name, ownName, 8) == 0) {
      *ownPosition = i;
      /* Taken now because the ring of 32 starts is overwritten as the lines go on. If the name
         occurs twice, the last one counts. */
      ownWindow = i - 14 > 1 && i + 2 <= count ? starts[(i - 14) % 32] : 0;
    }
    if (memcmp(e->name, "GUEST   ", 8) == 0) guest = i;
    char* at = out + used;
    at = putWholeField(at, 3, rank);
    memcpy(at, "   ", 3);
    at = putText(at + 3, e->name, 8);
    memcpy(at, "  ", 2);
    at = putHundredths(at + 2, 4, averageOfKey(e->key));
    memcpy(at, "     ", 5);
    at = putHundredths(at + 5, 4, e->average);
    memcpy(at, "      ", 6);
    at = putWholeField(at + 6, 4, e->best);
    memcpy(at, "       ", 7);
    at = putHundredths(at + 7, 3, e->missRate);
    memcpy(at, "%\r\n", 3);
    used = (size_t)(at + 3 - out);
  }
  free(entries);
  if (writeAll(fd, out, used) != 0) return -1;

  /* The display: the heading, then from the first line it draws to the last it shows. */
  long shown = *ownPosition + 2 > 16 ? *ownPosition + 2 : 16;
  if (shown > count) shown = count;
  long first = shown - 16 > 1 ? shown - 16 : 1;
  long lines = 0, wanted = 4;
  static char seen[17][256];
  size_t length = 0;
  lseek(fd, 0, SEEK_SET);
  if (read(fd, out, strlen(heading)) != (ssize_t)strlen(heading)) return -1;
  if (first > 1)
    lseek(fd, (off_t)(strlen(heading) + (first > count - 32 ? starts[first % 32] : ownWindow)),
          SEEK_SET);
  wanted = shown - first + 1;
  while (lines < wanted && (got = read(fd, out, sizeof out)) > 0) {
    const char* at = out;
    const char* end = out + got;
    while (lines < wanted) {
      /* A line may be cut by the end of a read. length then keeps its value, and the next piece is
         added behind the first in the same slot. */
      const char* newline = memchr(at, '\n', (size_t)(end - at));
      size_t piece = (size_t)((newline ? newline : end) - at);
      if (lines + 17 >= wanted && length + piece < 256)
        memcpy(seen[lines % 17] + length, at, piece);
      length += piece;
      if (!newline) break;
      ++lines;
      length = 0;
      at = newline + 1;
    }
  }
  close(fd);
  (void)guest;
  return count;
}

long floorList(void) {
  static unsigned char block[kBlockRecords * kRecord];
  static char out[kOutBlock];
  int in = open("klavo.who", O_RDONLY);
  int fd = open("klavo-floor.lis", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || fd < 0) return -1;
  long number = 0;
  size_t used = 0;
  ssize_t got;
  while ((got = read(in, block, sizeof block)) > 0) {
    long records = got / kRecord;
    for (long i = 0; i < records; ++i, ++number) {
      const unsigned char* r = block + i * kRecord;
      if (used > sizeof out - 256) {
        if (writeAll(fd, out, used) != 0) return -1;
        used = 0;
      }
      char* at = putText(out + used, (const char*)r, 18);
      /* The casts to signed types matter: the bytes FF FF have to print as -1, not 65535. */
      at = putPlainWhole(at, (int16_t)get16(r + 18));
      at = putPlainWhole(at, (int32_t)get32(r + 20));
      at = putPlainWhole(at, (int32_t)get32(r + 24));
      at = putPlainWhole(at, (int16_t)get16(r + 28));
      float recent;
      memcpy(&recent, r + 30, 4);
      at = putPlainSingle(at, recent);
      at = putPlainWhole(at, (int16_t)get16(r + 34));
      at = putPlainWhole(at, (int16_t)get16(r + 36));
      memcpy(at, "\r\n", 2);
      used = (size_t)(at + 2 - out);
    }
  }
  /* Writes what the last flush left; an empty registry yields an empty list. */
  if (writeAll(fd, out, used) != 0) return -1;
  close(in);
  close(fd);
  return number;
}
