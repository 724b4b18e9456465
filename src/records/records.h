// The records' state for one run, in one place: the disk every file call goes through, the
// screen where a wait shows and Ctrl-C is watched for, and what the run has told the player once.
#pragma once

struct Disk;
struct Screen;

struct Records {
  Disk* disk = nullptr;
  Screen* screen = nullptr;         // none: waits are silent and Ctrl-C is not watched
  bool journalNoticeShown = false;  // "Not using klavo.who.jnl: ..." stands once a run
};
