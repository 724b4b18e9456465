/* The floors of the records' figures, in plain C: the same jobs as the program's lookup, ranking
   and player list, in the current directory, writing klavo-floor.rnk and klavo-floor.lis. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* The number of the last record named name (8 bytes), 0 when none; -1 when klavo.who is
   missing. */
long floorLookup(const char* name);
/* Ranks klavo.who into klavo-floor.rnk under heading (its first four lines), then reads it back
   as far as the display shows it; the players ranked, or -1. */
long floorRanking(const char* ownName, const char* heading, long* ownPosition);
/* Lists klavo.who into klavo-floor.lis; the records listed, or -1. */
long floorList(void);

#ifdef __cplusplus
}
#endif
