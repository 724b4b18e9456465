/*
 * Turns a file's mode bits and its POSIX ACL into one FileAccess, writes such a value back to a
 * file, and answers which principals hold given permission bits. Reading takes the mode first and
 * then lets the ACL attribute, if there is one, overwrite it. The questions work on the decoded
 * value alone: principalsWith lists who holds some of the bits, and principalGets tests one such
 * principal against a file's access, using the group memberships in GroupFacts. Named and group
 * entries are cut by the mask when they are judged, not when they are decoded, so that encoding
 * can write them back unchanged.
 */
#include "records/access.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "records/record.h"

const char kAclAttribute[] = "system.posix_acl_access";
const char kDefaultAclAttribute[] = "system.posix_acl_default";

namespace {

constexpr uint32_t kAclVersion = 2;
constexpr uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10,
                   kOther = 0x20;
// Fills the id field of the entries that name no user or group of their own.
constexpr uint32_t kUndefinedId = 0xFFFFFFFFu;
// The header is the 4-byte version; an entry is a 2-byte tag, 2 bytes of permissions and a 4-byte
// id.
constexpr size_t kHeaderSize = 4, kEntrySize = 8;

// Appends the low size bytes of value, lowest first; size may be at most 4, the length of the
// buffer.
void putLittle(std::string& out, uint32_t value, int size) {
  unsigned char bytes[4];
  putLittleEndian(bytes, value, size);
  out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
}

void putEntry(std::string& out, uint16_t tag, int perm, uint32_t id) {
  putLittle(out, tag, 2);
  putLittle(out, static_cast<uint32_t>(perm & 7), 2);
  putLittle(out, id, 4);
}

// All the bits must be there: 6 contains 4, but 4 does not contain 6.
bool contains(int perm, int bits) {
  return (perm & bits) == bits;
}

bool isTrusted(uid_t user, const std::vector<uid_t>& trusted) {
  return user == 0 || std::find(trusted.begin(), trusted.end(), user) != trusted.end();
}

// The owning group's and the named groups' entries as they count, the mask applied.
std::vector<std::pair<gid_t, int>> groupEntries(const FileAccess& access) {
  // The owning group comes first, so the result is never empty. With groupPerm 6 and mask 4 it
  // counts as 4.
  std::vector<std::pair<gid_t, int>> entries{{access.group, access.groupPerm & access.mask}};
  for (const NamedEntry& entry : access.named)
    if (entry.group) entries.push_back({entry.id, entry.perm & access.mask});
  return entries;
}

// Whether a user of whom nothing else is known (no entry of the user's own, groups unknown)
// gets the bits whatever groups the user is in.
bool anyoneGets(const FileAccess& access, int bits) {
  // One group entry without the bits is enough to fail, because a user who matches a group does
  // not fall back to the permissions for others. With groupPerm 0, otherPerm 4 and bits 4, a
  // member of the owning group would be refused.
  for (const auto& [group, perm] : groupEntries(access))
    if (!contains(perm, bits)) return false;
  return contains(access.otherPerm, bits);
}

// Whether a user has an entry of its own in from: its owner's, or a named one.
bool judgedAlone(const FileAccess* from, uid_t user) {
  if (from == nullptr) return false;
  if (user == from->owner) return true;
  for (const NamedEntry& entry : from->named)
    if (!entry.group && entry.id == user) return true;
  return false;
}

// The users the ACL names in entries of their own, other than the owner, whose entry comes first;
// with inGroup, those of the group, less those from judges alone.
bool namedUsersGet(const FileAccess& access, int bits, const GroupFacts* inGroup, gid_t group,
                   const FileAccess* from, const std::vector<uid_t>& trusted) {
  // With no entry left to check the answer is true, so callers must test the remaining users
  // themselves.
  for (const NamedEntry& entry : access.named) {
    if (entry.group || entry.id == access.owner || isTrusted(entry.id, trusted)) continue;
    if (judgedAlone(from, entry.id)) continue;
    if (inGroup != nullptr && !memberOf(*inGroup, entry.id, group)) continue;
    if (!contains(entry.perm & access.mask, bits)) return false;
  }
  return true;
}

}  // namespace

// The group bits are provisional: on a file whose ACL has a mask, the mode shows the mask there,
// and decodeAcl then puts the owning group's real entry in their place.
FileAccess accessOfMode(const struct stat& status) {
  FileAccess access;
  access.regular = S_ISREG(status.st_mode);
  access.links = status.st_nlink;
  access.owner = status.st_uid;
  access.group = status.st_gid;
  access.ownerPerm = status.st_mode >> 6 & 7;
  access.groupPerm = status.st_mode >> 3 & 7;
  access.otherPerm = status.st_mode & 7;
  return access;
}

// Expects access to hold the mode's values already, and changes it only on success. A header
// without entries is accepted and keeps the three permissions of the mode.
bool decodeAcl(const unsigned char* bytes, size_t size, FileAccess* access) {
  // The length is checked first: below 4 bytes the unsigned subtraction would wrap and the version
  // could not be read.
  if (size < kHeaderSize || (size - kHeaderSize) % kEntrySize != 0 ||
      getLittleEndian(bytes, 4) != kAclVersion)
    return false;
  FileAccess decoded = *access;
  decoded.named.clear();
  // Without a mask entry nothing is cut, so the mask starts with all three bits.
  decoded.mask = 7;
  for (size_t at = kHeaderSize; at < size; at += kEntrySize) {
    uint16_t tag = static_cast<uint16_t>(getLittleEndian(bytes + at, 2));
    int perm = static_cast<int>(getLittleEndian(bytes + at + 2, 2) & 7);
    uint32_t id = static_cast<uint32_t>(getLittleEndian(bytes + at + 4, 4));
    switch (tag) {
      case kUserObj:
        decoded.ownerPerm = perm;
        break;
      case kGroupObj:
        decoded.groupPerm = perm;
        break;
      case kOther:
        decoded.otherPerm = perm;
        break;
      case kMask:
        decoded.mask = perm;
        break;
      case kUser:
      case kGroup:
        decoded.named.push_back({tag == kGroup, id, perm});
        break;
      default:
        return false;
    }
  }
  *access = decoded;
  return true;
}

// The entries go out in ascending tag order, which the kernel demands, hence the two passes over
// named. One named user gives 4 + 5 * 8 = 44 bytes: owner, user, group, mask and other.
std::string encodeAcl(const FileAccess& access) {
  std::string out;
  putLittle(out, kAclVersion, 4);
  putEntry(out, kUserObj, access.ownerPerm, kUndefinedId);
  for (const NamedEntry& entry : access.named)
    if (!entry.group) putEntry(out, kUser, entry.perm, entry.id);
  putEntry(out, kGroupObj, access.groupPerm, kUndefinedId);
  for (const NamedEntry& entry : access.named)
    if (entry.group) putEntry(out, kGroup, entry.perm, entry.id);
  // An ACL with named entries is invalid without a mask.
  if (!access.named.empty()) putEntry(out, kMask, access.mask, kUndefinedId);
  putEntry(out, kOther, access.otherPerm, kUndefinedId);
  return out;
}

namespace {

// Adds the ACL of fd, or of name when given (never through a link): none where the file has
// none or the system keeps none.
bool addAcl(Disk& disk, int fd, const char* name, FileAccess* access) {
  // Room for 32 entries, 260 bytes. A longer ACL fails with ERANGE and is read once more with
  // 65536 bytes; if that is too small as well, the call fails.
  std::vector<unsigned char> bytes(kHeaderSize + 32 * kEntrySize);
  ssize_t size;
  for (;;) {
    size = disk.getAttribute(fd, name, kAclAttribute, bytes.data(), bytes.size());
    if (size >= 0 || errno != ERANGE || bytes.size() >= 65536) break;
    bytes.resize(65536);
  }
  // A missing or unsupported attribute is a success that leaves the mode's permissions standing;
  // other errors are failures.
  if (size < 0) return errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP;
  // A damaged attribute is no reason to trust more: it reads as writable by everyone.
  if (!decodeAcl(bytes.data(), static_cast<size_t>(size), access)) access->otherPerm = 7;
  return true;
}

}  // namespace

bool readAccess(Disk& disk, int fd, FileAccess* access) {
  struct stat status;
  if (!disk.stat(fd, &status)) return false;
  *access = accessOfMode(status);
  return addAcl(disk, fd, nullptr, access);
}

bool readAccessByName(Disk& disk, const char* name, FileAccess* access) {
  struct stat status;
  if (!disk.statName(name, false, &status)) return false;
  *access = accessOfMode(status);
  // Anything but a regular file is described by its mode alone, and its ACL is not read.
  if (!access->regular) return true;
  return addAcl(disk, -1, name, access);
}

bool applyAccess(Disk& disk, int fd, const FileAccess& access) {
  if (!access.named.empty()) {
    std::string bytes = encodeAcl(access);
    return disk.setAttribute(fd, kAclAttribute, bytes.data(), bytes.size());
  }
  // The ACL has to go before the mode is set: while a mask exists, chmod changes the mask instead
  // of the owning group's entry. Having no ACL to remove is fine.
  if (!disk.removeAttribute(fd, kAclAttribute) && errno != ENODATA && errno != ENOTSUP &&
      errno != EOPNOTSUPP)
    return false;
  // Permissions 6, 4 and 0 give mode 0640.
  mode_t mode =
      static_cast<mode_t>(access.ownerPerm << 6 | access.groupPerm << 3 | access.otherPerm);
  return disk.changeMode(fd, mode);
}

bool memberOf(const GroupFacts& facts, uid_t user, gid_t group) {
  return std::find(facts.members.begin(), facts.members.end(), std::make_pair(user, group)) !=
         facts.members.end();
}

namespace {

// The first kind of entry that matches decides, even when it refuses: owner, named user, groups,
// others. The owner's entry is not masked.
bool userGets(const FileAccess& access, uid_t user, int bits, const GroupFacts& facts) {
  if (user == access.owner) return contains(access.ownerPerm, bits);
  for (const NamedEntry& entry : access.named)
    if (!entry.group && entry.id == user) return contains(entry.perm & access.mask, bits);
  bool matched = false;
  for (const auto& [group, perm] : groupEntries(access)) {
    if (!memberOf(facts, user, group)) continue;
    // A single group entry must hold all the bits. For bits 6, one group with 4 and another with 2
    // do not add up, and as both matched, the permissions for others no longer count.
    if (contains(perm, bits)) return true;
    matched = true;
  }
  return !matched && contains(access.otherPerm, bits);
}

}  // namespace

// One bit of anyOf is enough here, unlike in contains. The owner is listed even with no
// permissions at all.
std::vector<Principal> principalsWith(const FileAccess& access, int anyOf) {
  std::vector<Principal> found{{Principal::user, access.owner}};
  for (const NamedEntry& entry : access.named)
    if (!entry.group && (entry.perm & access.mask & anyOf))
      found.push_back({Principal::user, entry.id});
  for (const auto& [group, perm] : groupEntries(access))
    if (perm & anyOf) found.push_back({Principal::group, group});
  if (access.otherPerm & anyOf) found.push_back({Principal::everyone, 0});
  return found;
}

// True only if everyone the principal stands for gets all the bits. Users with an entry of their
// own in from are left out of a group, as their group entry there does not apply to them.
bool principalGets(const FileAccess& access, const Principal& principal, const FileAccess& from,
                   int bits, const GroupFacts& facts, const std::vector<uid_t>& trusted,
                   bool ownerCounts) {
  // With ownerCounts the owner passes whatever the owner's entry says.
  auto ownerGets = [&] {
    return ownerCounts || isTrusted(access.owner, trusted) || contains(access.ownerPerm, bits);
  };
  switch (principal.kind) {
    case Principal::user:
      if (isTrusted(principal.id, trusted) || (ownerCounts && principal.id == access.owner))
        return true;
      return userGets(access, principal.id, bits, facts);
    case Principal::group: {
      gid_t group = principal.id;
      // The owner's own entry overrides the group's, so an owner who is in the group is tested
      // apart.
      if (memberOf(facts, access.owner, group) && !judgedAlone(&from, access.owner) && !ownerGets())
        return false;
      if (!namedUsersGet(access, bits, &facts, group, &from, trusted)) return false;
      // The members left have no entry of their own, so one granting entry for this group settles
      // it, whatever other groups they are in.
      for (const auto& [entryGroup, perm] : groupEntries(access))
        if (entryGroup == group && contains(perm, bits)) return true;
      return anyoneGets(access, bits);
    }
    case Principal::everyone:
      // The null pointers lift both limits: named users count whatever their groups, and none is
      // left out as judged elsewhere.
      return ownerGets() && namedUsersGet(access, bits, nullptr, 0, nullptr, trusted) &&
             anyoneGets(access, bits);
  }
  return false;
}
