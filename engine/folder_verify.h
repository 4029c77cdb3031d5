#pragma once
// The check of a folder that changes nothing (-verify): its archives'
// headers and directories, its FAT and .bh files against what the repair
// would write (computed in memory), and the entries of its kept runs as the
// history says they were left. Reads the history, the FAT, the .bh files,
// the archives' directories, the first bytes of every entry (for the FAT's
// unpacked sizes, as the repair does) and the data of the recorded entries
// (for their CRC-32); never a whole archive, but for one stored
// RefPack-packed, which is read unpacked.
//
// The result is data, so that any renderer can say it: what was checked,
// each finding, the counts and the exit code.
#include <cstddef>
#include <string>
#include <vector>

#include "index/game.h"

namespace kovra {

enum class VerifyFindingKind {
  Interrupted,     // a run cut short: nothing else is checked
  ArchiveUnsound,  // an archive's header or directory is not sound
  IndexDiffers,    // the FAT or a .bh file is not what the repair writes
  ChangedOutside,  // an entry is not what the kept run that changed it last left
  Note,            // worth knowing, not a fault (entries that share data)
};

struct VerifyFinding {
  VerifyFindingKind Kind = VerifyFindingKind::Note;
  std::string File;   // relative to the folder
  std::string Entry;  // the entry, "" when the finding is about the file
  std::string Text;   // what differs, in words
};

struct VerifyResult {
  std::string Folder;      // ends with a delimiter; "" for the current folder
  std::string FatName;     // "" when the folder is not a game folder
  std::vector<std::string> Archives;  // checked, relative to the folder
  std::vector<std::string> BhFiles;   // compared
  size_t KeptRuns = 0;
  size_t Entries = 0;  // entries of kept runs checked
  std::vector<VerifyFinding> Findings;

  size_t Count(VerifyFindingKind kind) const;
  // 0 all agree (notes aside), 2 only entries changed outside kovra, 1 a run
  // cut short or an archive or index that is not sound.
  int ExitCode() const;
};

struct VerifyRequest {
  std::string Folder;   // ends with a delimiter; "" for the current folder
  std::string Archive;  // the archive named, its name in the folder; "" for the folder
  std::string FatName = "fifa.fat";
  TGame Game;           // its FAT exceptions and record width, as the repair takes them
};

// A game folder (its FAT is there, or a folder was named that holds
// zdata_NN.big archives, as the repair takes it) is checked whole, also
// when one of its archives is named. Else the named archive, or every .big
// file of the named folder, is checked as a loose archive: its header and
// directory, and its .bh file where one lies beside it ("BINF" as the game
// folders' writer makes it, "ViV4" as -makebh does; a record -delfrombh
// removed is not a difference). The kept runs of the folder's history are
// checked either way. The caller holds the folder's lock for reading, so no
// changing run is at work; a run found cut short is reported and nothing is
// read. Raises Error for what stops the check itself (a history record or a
// folder that cannot be read).
VerifyResult VerifyFolder(const VerifyRequest& request);

}  // namespace kovra
