#include "driver/usage.h"

namespace kovra {

std::string UsageText() {
  return
      "\r\n"
      "Usage\r\n"
      " kovra.exe <script file>                      execute script\r\n"
      "\r\n"
      "CG Kovra operations\r\n"
      " kovra.exe -a[:N] <CG FS dir> <filename> [-c]    add file into zdata_N.big\r\n"
      " kovra.exe -r <CG FS dir> <filename> [-c]        replace file in FS\r\n"
      " kovra.exe -ar[:N] <CG FS dir> <filename> [-c]   add or replace in zdata_N.big\r\n"
      " kovra.exe -e <CG FS dir> <intname> <extname>    export intname as extname\r\n"
      " kovra.exe -del <CG FS dir> <intname>            delete intname from FS \r\n"
      " kovra.exe -fix <CG FS dir>                      rebuild FAT and zdata_xx.bh\r\n"
      " kovra.exe -l <CG FS dir> [listfile]             get file list [into listfile]\r\n"
      "\r\n"
      "NG FIFA operations\r\n"
      " kovra.exe -makebh <bigfile>                  generate .bh file for big file\r\n"
      " kovra.exe -delfrombh <bigfile> <intname>     remove record(s) from .bh file\r\n"
      "\r\n"
      "BIGs operations\r\n"
      " kovra.exe -a <bigfile> <filename> [-c]       add file into bigfile\r\n"
      " kovra.exe -r <bigfile> <filename> [-c]       replace file in bigfile\r\n"
      " kovra.exe -ar <bigfile> <filename> [-c]      add or replace files\r\n"
      " kovra.exe -e <bigfile> <intname> <extname>   export intname as extname\r\n"
      " kovra.exe -del <bigfile> <intname>           delete intname from big \r\n"
      " kovra.exe -createbig <bigfile> [filename]    create new bigfile\r\n"
      " kovra.exe -depackbig <bigfile> <path>        extract all the files from big\r\n"
      " kovra.exe -makeover <bigfile>                rebuild big file\r\n"
      " kovra.exe -l <bigfile> [listfile]            get file list [into listfile]\r\n"
      "\r\n"
      "Misc stuff\r\n"
      " kovra.exe -compress <filename>               compress file with refpack\r\n"
      " kovra.exe -decompress <filename>             decompress file\r\n"
      " kovra.exe -info                              supported games, variables\r\n"
      "\r\n"
      "Notes\r\n"
      " <CG FS dir> is the directory where FAT file and zdata_xx.big files are located.\r\n"
      " File names' can contain placeholders (*, ?)\r\n"
      " Use \"-c\" to compress files.\r\n"
      " Use \"-gametype=xxx\" to specify game from command line.\r\n"
      " Use predefined variables:\r\n"
      " $dir_fifa11demo$ - FIFA 11 Demo installation directory\r\n"
      " $mydocumentsfolder$ (User's My Documents folder)\r\n"
      "\r\n";
}

std::string RunOptionsText() {
  return
      "Whole runs\r\n"
      " kovra.exe -preview ...                       option: with a script or any changing operation:\r\n"
      "                                              shows what it would do, changes nothing\r\n"
      " kovra.exe -undo <dir or archive>             puts the folder back as it was before its latest run\r\n"
      " kovra.exe -history <dir or archive> [-clear] lists the runs kept (newest first); -clear drops them\r\n"
      " kovra.exe -owners <dir or archive> [<mask>]  the run that changed each entry last, the runs it\r\n"
      "                                              overrode, and entries changed outside kovra\r\n"
      "\r\n";
}

}  // namespace kovra
