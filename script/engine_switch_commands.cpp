// Switches that steer the engine after the run: .bh files, FSH hashes, the
// game type, and the progress window switch.
#include "codec/fsh_file.h"
#include "platform/random.h"
#include "script/scnparser.h"

namespace kovra {

void scnparser::CommandDisableBh() {
  bhEnabled = false;
  Say(mkNote, ".bh files disabled");
}

void scnparser::CommandFshHashing(const std::string& mode) {
  RandomSeedFromClock();
  if (mode == "off") {
    fshMode = fshOff;
  } else if (mode == "random_only") {
    fshMode = fshRandomOnly;
  } else if (mode == "retrieve_only") {
    fshMode = fshRetrieveOnly;
  } else if (mode == "retrieve_and_random") {
    fshMode = fshRetrieveAndRandom;
  } else if (mode == "group_random_only") {
    // One hash shared by every task recorded until the next FSH setting.
    fshHash = RandomFshHash();
    fshMode = fshGroupRandomOnly;
  } else if (mode == "group_retrieve_and_random") {
    fshHash = RandomFshHash();
    fshMode = fshGroupRetrieveAndRandom;
  } else {
    // A typo would otherwise leave the previous mode in force unnoticed.
    Say(mkWarning, "Unknown FSH hashing mode '" + mode + "'; the mode stays as it was");
  }
}

void scnparser::CommandGameType(const std::string& codename) {
  gameType = codename;
  const TGame game = CurrentGame();
  if (game.title.empty()) {
    Say(mkWarning, "Missing game info for '" + codename + "'. Using default game type: " + defaultGame);
    gameType = defaultGame;
    return;
  }
  Say(mkNote, "Game type is set to " + game.title);
}

void scnparser::CommandProgressBar(const std::string& value) {
  // Only the variable changes: the driver reads it before the script runs.
  const bool on = value == "1" || value == "on";
  SetVariable("$_SHOWPROGRESS$", on ? "1" : "0", false);
  Say(mkNote, on ? "Progress bar turned on" : "Progress bar turned off");
}

}  // namespace kovra
