/*
 * Turns stat data and the facts of a refusal into decisions and advice, and touches no file
 * itself. newRegistryShape picks the mode and group of a new file from the directory's mode bits,
 * and renameRefused applies the sticky bit rule. refusalAdvice splits on fileExists: one path
 * builds advice about the file, the other about the directory, and both share whoMay and askOwner
 * for their wording. Nothing is kept between calls.
 */
#include "records/sharing.h"

NewFileShape newRegistryShape(const struct stat& directory, mode_t umask, bool mayTakeGroup,
                              bool defaultAcl) {
  NewFileShape shape;
  if (defaultAcl) {
    // The umask is left out here: with a default ACL the kernel does not apply it and only narrows
    // the requested mode by the ACL's entries.
    shape.mode = 0666;
    shape.aclDecides = true;
    return shape;
  }
  // Umask 022 gives 0644; umask 0777 would give 0, and the two owner bits bring it back to 0600.
  mode_t own = (0666 & ~umask) | S_IRUSR | S_IWUSR;
  bool setgid = (directory.st_mode & S_ISGID) != 0;
  if (directory.st_mode & S_IWOTH) {
    shape.mode = 0666;
  } else if ((directory.st_mode & S_IWGRP) && (setgid || mayTakeGroup)) {
    // Others keep only what the umask left them: 0664 under umask 022, 0660 under 077.
    shape.mode = own | S_IRGRP | S_IWGRP;
    // Under setgid the file is born with the directory's group, so no change of group is asked
    // for.
    shape.directoryGroup = !setgid;
  } else {
    // A group's directory also ends here when the player cannot give its group: wider group bits
    // would then serve the wrong group.
    shape.mode = own;
  }
  return shape;
}

bool renameRefused(const struct stat& directory, const struct stat* existing, uid_t player) {
  if (!(directory.st_mode & S_ISVTX) || existing == nullptr || player == 0) return false;
  return existing->st_uid != player && directory.st_uid != player;
}

namespace {

std::string pathIn(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

// "only ann may write it", "only ann and the group class may write it", by the mode bits.
std::string whoMay(const Refusal& refusal, const std::string& doing) {
  mode_t user = refusal.writing ? S_IWUSR : S_IRUSR, group = refusal.writing ? S_IWGRP : S_IRGRP;
  if (refusal.mode & group)
    return "only " + refusal.owner + " and the group " + refusal.group + " may " + doing;
  if (refusal.mode & user) return "only " + refusal.owner + " may " + doing;
  return "nobody may " + doing;
}

std::string askOwner(const Refusal& refusal) {
  return refusal.ownerIsRoot ? "ask an administrator"
                             : "ask " + refusal.owner + " or an administrator";
}

std::string fileAdvice(const Refusal& refusal) {
  std::string path = pathIn(refusal.directory, refusal.name);
  std::string head = refusal.name + " in " + refusal.directory;
  const char* doing = refusal.writing ? "write it" : "read it";
  if (refusal.ownerIsPlayer)
    return head + " is yours but you may not " + doing + ": run chmod u+rw " + path;
  // Comes before the mode bits are read, because under an ACL the group bits show its mask, not
  // what the group may do.
  if (refusal.hasAcl)
    return head + " belongs to " + refusal.owner + " and its ACL does not let you " + doing + ": " +
           askOwner(refusal) + " to run setfacl -m u:" + refusal.player + ":rw " + path;
  // Whoever is to play needs both: the bits a reader already has need not be asked for.
  bool groupReads = (refusal.mode & S_IRGRP) && refusal.writing;
  // When reading is refused this stays false, so 0600 leads to "rw" and a refused write on 0644 to
  // "w".
  bool othersRead = (refusal.mode & S_IROTH) && refusal.writing;
  std::string mend;
  if (refusal.playerInGroup) {
    mend = std::string("chmod g+") + (groupReads ? "w " : "rw ") + path;
  } else if (refusal.playerInDirectoryGroup && !refusal.directoryGroup.empty()) {
    mend = "chgrp " + refusal.directoryGroup + " " + path + " and chmod g+rw " + path;
  } else {
    mend = std::string("chmod a+") + (othersRead ? "w " : "rw ") + path;
  }
  return head + " belongs to " + refusal.owner + " and " + whoMay(refusal, doing) + ": " +
         askOwner(refusal) + " to run " + mend;
}

std::string directoryAdvice(const Refusal& refusal) {
  std::string head = "you may not write in " + refusal.directory + ", so " + refusal.name +
                     " cannot be made there";
  if (refusal.ownerIsPlayer) return head + ": it is yours, run chmod u+w " + refusal.directory;
  // The leading 1 is the sticky bit, which keeps users from replacing each other's files once
  // everyone may write there.
  std::string mend = refusal.playerInGroup ? "chmod g+w " : "chmod 1777 ";
  return head + ": it belongs to " + refusal.owner + " and " + whoMay(refusal, "write in it") +
         "; " + askOwner(refusal) + " to run " + mend + refusal.directory +
         ", or play in a directory of your own";
}

}  // namespace

std::string refusalAdvice(const Refusal& refusal) {
  return refusal.fileExists ? fileAdvice(refusal) : directoryAdvice(refusal);
}

std::string linkAdvice(const std::string& name, const std::string& directory,
                       const std::string& owner) {
  return name + " in " + directory + " is a link that " + owner +
         " made, which the game does not trust: ask " + owner +
         " or an administrator to remove it, or play in a directory of your own";
}
