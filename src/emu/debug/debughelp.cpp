/*
 * Answers help requests from a table of fixed texts, looked up by topic name. A single manager,
 * kept for the life of the process, copies the table into a sorted map bit by bit: a request is
 * looked up in what is loaded, then the table is read on until an exact name turns up. When the
 * table ends without one, the sorted map serves a prefix search, which gives a page, a list of
 * near matches or the main page. The lookup changes shared state and takes no lock, so calls to it
 * must not overlap.
 */
#include "debughelp.h"

#include "debugcmd.h"
#include "debugcon.h"

#include "lib/util/corestr.h"
#include "lib/util/strformat.h"

#include <map>
#include <string>

namespace
{

// One row of the help table. Both members point at string literals, so a row owns nothing and
// copies of its pointers stay good for the whole run; help_manager relies on that for its keys and
// values. Row order matters in two ways: an alias has to stand below the row it names, and the row
// of two nulls has to stay last because the load loop has no other end. A tag given twice would
// keep the text of its upper row, since the map does not overwrite.
struct help_item
{
    // The name asked for, in lowercase, because requests are lowered before they are compared and
    // a capital here could never match. The empty string is a real topic, the main page; only a
    // null ends the table. Brackets are ordinary characters of the key: "rewind" is not equal to
    // "rewind[rw]" and reaches it through the prefix search, as the one tag that begins that way.
    char const *tag;
    // A whole page, or a reference when the first character is '#'. A page must therefore not
    // begin with '#' itself; the ones here begin with a line feed. The part after '#' has to spell
    // the other tag exactly, as "#pcatmem" does for pcatmemd.
    char const *help;
};

// The topics. An alias's text is "#" and the tag of an earlier entry.
help_item const f_static_help_list[] = {
    {"", "\nZELK Debugger Help\n  help [<topic>] -- get help on a particular topic\n\nTopics:\n  General\n  Memory\n"
         "  Execution\n  Breakpoints\n  Watchpoints\n  Registerpoints\n  Exception Points\n  Expressions\n"
         "  Comments\n  Cheats\n  Image\n"},
    {"general", "\nGeneral Debugger Help\nType help <command> for further details on each command\n\n"
                "  help [<topic>] -- get help on a particular topic or command\n"
                "  helpcustom -- show the help of every command that brings its own\n"
                "  do <expression> -- evaluate the given expression\n"
                "  symlist [<CPU>] -- list the global symbols, or those of one CPU\n"
                "  softreset -- soft reset the machine\n"
                "  hardreset -- hard reset the machine\n"
                "  print <item>[,...] -- print one or more items to the console\n"
                "  printf <format>[,<item>[,...]] -- print formatted items to the console\n"
                "  logerror <format>[,<item>[,...]] -- write formatted items to the error log\n"
                "  tracelog <format>[,<item>[,...]] -- write formatted items to the trace file\n"
                "  tracesym <item>[,...] -- write symbols in their display formats to the trace file\n"
                "  history [<CPU>,[<length>]] -- show the PCs most recently executed\n"
                "  trackpc [<bool>,[<CPU>,[<bool>]]] -- mark the visited PCs in the disassembly views\n"
                "  trackmem [<bool>,[<CPU>,[<bool>]]] -- record the PC of every memory write\n"
                "  pcatmem <address>[:<space>] -- ask which PC wrote a program space address\n"
                "  pcatmemd <address>[:<space>] -- ask which PC wrote a data space address\n"
                "  pcatmemi <address>[:<space>] -- ask which PC wrote an I/O space address\n"
                "  pcatmemo <address>[:<space>] -- ask which PC wrote an opcodes space address\n"
                "  rewind[rw] -- go back to the latest rewind state\n"
                "  statesave[ss] <filename> -- save a state file of the machine\n"
                "  stateload[sl] <filename> -- load a state file of the machine\n"
                "  snap [<filename>[,<scrnum>]] -- save a snapshot of a screen\n"
                "  source <filename> -- run the commands of a file\n"
                "  time -- print the machine time\n"
                "  cls -- clear the console\n"
                "  quit -- leave the emulator\n"},
    {"memory",
     "\nMemory Commands\nType help <command> for further details on each command\n\n"
     "  dasm <filename>,<address>,<length>[,<opcodes>[,<CPU>]] -- disassemble to a file\n"
     "  f[ind] <address>[:<space>],<length>[,<data>[,...]] -- search program memory\n"
     "  f[ind]d <address>[:<space>],<length>[,<data>[,...]] -- search data memory\n"
     "  f[ind]i <address>[:<space>],<length>[,<data>[,...]] -- search I/O memory\n"
     "  f[ind]o <address>[:<space>],<length>[,<data>[,...]] -- search opcodes memory\n"
     "  fill <address>[:<space>],<length>[,<data>[,...]] -- fill program memory\n"
     "  filld <address>[:<space>],<length>[,<data>[,...]] -- fill data memory\n"
     "  filli <address>[:<space>],<length>[,<data>[,...]] -- fill I/O memory\n"
     "  fillo <address>[:<space>],<length>[,<data>[,...]] -- fill opcodes memory\n"
     "  dump <filename>,<address>[:<space>],<length>[,<group>[,<ascii>[,<rowsize>]]] -- dump program memory as text\n"
     "  dumpd <filename>,<address>[:<space>],<length>[,<group>[,<ascii>[,<rowsize>]]] -- dump data memory as text\n"
     "  dumpi <filename>,<address>[:<space>],<length>[,<group>[,<ascii>[,<rowsize>]]] -- dump I/O memory as text\n"
     "  dumpo <filename>,<address>[:<space>],<length>[,<group>[,<ascii>[,<rowsize>]]] -- dump opcodes memory as text\n"
     "  strdump <filename>,<address>[:<space>],<length>[,<term>] -- dump program memory as strings\n"
     "  strdumpd <filename>,<address>[:<space>],<length>[,<term>] -- dump data memory as strings\n"
     "  strdumpi <filename>,<address>[:<space>],<length>[,<term>] -- dump I/O memory as strings\n"
     "  strdumpo <filename>,<address>[:<space>],<length>[,<term>] -- dump opcodes memory as strings\n"
     "  save <filename>,<address>[:<space>],<length> -- save program memory to a binary file\n"
     "  saved <filename>,<address>[:<space>],<length> -- save data memory to a binary file\n"
     "  savei <filename>,<address>[:<space>],<length> -- save I/O memory to a binary file\n"
     "  saveo <filename>,<address>[:<space>],<length> -- save opcodes memory to a binary file\n"
     "  saver <filename>,<address>,<length>,<region> -- save a memory region to a binary file\n"
     "  load <filename>,<address>[:<space>][,<length>] -- load a binary file into program memory\n"
     "  loadd <filename>,<address>[:<space>][,<length>] -- load a binary file into data memory\n"
     "  loadi <filename>,<address>[:<space>][,<length>] -- load a binary file into I/O memory\n"
     "  loado <filename>,<address>[:<space>][,<length>] -- load a binary file into opcodes memory\n"
     "  loadr <filename>,<address>,<length>,<region> -- load a binary file into a memory region\n"
     "  map <address>[:<space>] -- show the physical address and handler of a program address\n"
     "  mapd <address>[:<space>] -- the same for a data address\n"
     "  mapi <address>[:<space>] -- the same for an I/O address\n"
     "  mapo <address>[:<space>] -- the same for an opcodes address\n"
     "  memdump [<filename>,[<device>]] -- write the memory maps to a file\n"},
    {"execution", "\nExecution Commands\nType help <command> for further details on each command\n\n"
                  "  s[tep] [<count>=1] -- step into the next instruction(s) (F11)\n"
                  "  o[ver] [<count>=1] -- step over the next instruction(s) (F10)\n"
                  "  out -- run to the end of the current subroutine (Shift-F11)\n"
                  "  g[o] [<address>] -- resume, optionally until an address (F5)\n"
                  "  gbf [<condition>] -- resume until a conditional branch is not taken\n"
                  "  gbt [<condition>] -- resume until a conditional branch is taken\n"
                  "  gn[i] [<count>] -- resume until the instruction after the next one(s)\n"
                  "  ge[x] [<exception>,[<condition>]] -- resume until an exception\n"
                  "  gi[nt] [<irqline>] -- resume until an interrupt (F7)\n"
                  "  gt[ime] <milliseconds> -- resume for a time\n"
                  "  gv[blank] -- resume until the next VBLANK (F8)\n"
                  "  n[ext] -- resume until another CPU runs (F6)\n"
                  "  focus <CPU> -- stop only in the given CPU\n"
                  "  ignore [<CPU>[,<CPU>[,...]]] -- stop no longer in the given CPUs\n"
                  "  observe [<CPU>[,<CPU>[,...]]] -- stop again in the given CPUs\n"
                  "  suspend [<CPU>[,<CPU>[,...]]] -- halt the given CPUs\n"
                  "  resume [<CPU>[,<CPU>[,...]]] -- release the given CPUs\n"
                  "  cpulist -- list the CPUs\n"
                  "  trace {<filename>|off}[,<CPU>[,[noloop|logerror][,<action>]]] -- trace a CPU to a file\n"
                  "  traceover {<filename>|off}[,<CPU>[,[noloop|logerror][,<action>]]] -- trace, stepping over calls\n"
                  "  traceflush -- flush every open trace file\n"},
    {"breakpoints", "\nBreakpoint Commands\nType help <command> for further details on each command\n\n"
                    "  bp[set] <address>[:<CPU>][,<condition>[,<action>]] -- set a breakpoint\n"
                    "  bpclear [<bpnum>[,...]] -- clear breakpoints\n"
                    "  bpdisable [<bpnum>,[...]] -- disable breakpoints\n"
                    "  bpenable [<bpnum>,[...]] -- enable breakpoints\n"
                    "  bplist [<CPU>] -- list breakpoints\n"},
    {"watchpoints",
     "\nWatchpoint Commands\nType help <command> for further details on each command\n\n"
     "  wp[{d|i|o}][set] <address>[:<space>],<length>,<type>[,<condition>[,<action>]] -- set a watchpoint\n"
     "  wpclear [<wpnum>[,...]] -- clear watchpoints\n"
     "  wpdisable [<wpnum>[,...]] -- disable watchpoints\n"
     "  wpenable [<wpnum>[,...]] -- enable watchpoints\n"
     "  wplist [<CPU>] -- list watchpoints\n"},
    {"registerpoints", "\nRegisterpoint Commands\nType help <command> for further details on each command\n\n"
                       "  rp[set] <condition>[,<action>] -- set a registerpoint\n"
                       "  rpclear [<rpnum>[,...]] -- clear registerpoints\n"
                       "  rpdisable [<rpnum>[,...]] -- disable registerpoints\n"
                       "  rpenable [<rpnum>[,...]] -- enable registerpoints\n"
                       "  rplist -- list registerpoints\n"},
    {"exceptionpoints", "\nException Point Commands\nType help <command> for further details on each command\n\n"
                        "  ep[set] <type>[,<condition>[,<action>]] -- set an exception point\n"
                        "  epclear [<epnum>[,...]] -- clear exception points\n"
                        "  epdisable [<epnum>[,...]] -- disable exception points\n"
                        "  epenable [<epnum>[,...]] -- enable exception points\n"
                        "  eplist -- list exception points\n"},
    {"expressions", "\nExpressions\n\n"
                    "Numbers and addresses are expressions, written much as in C. The operators, from the highest "
                    "precedence down:\n\n"
                    "  ( )                    parentheses\n"
                    "  ++ --                  postfix increment and decrement\n"
                    "  ++ -- ~ ! - + b@ w@ d@ q@   prefix operators and memory accessors\n"
                    "  * / %                  multiplication, division, remainder\n"
                    "  + -                    addition, subtraction\n"
                    "  << >>                  shifts\n"
                    "  < <= > >=              comparisons\n"
                    "  == !=                  equality\n"
                    "  &                      bitwise and\n"
                    "  ^                      bitwise exclusive or\n"
                    "  |                      bitwise or\n"
                    "  &&                     logical and\n"
                    "  ||                     logical or\n"
                    "  = *= /= %= += -= <<= >>= &= |= ^=   assignments\n"
                    "  ,                      separator\n\n"
                    "How they differ from C:\n"
                    "  All arithmetic is unsigned and 64 bits wide.\n"
                    "  && and || always evaluate both of their sides.\n"
                    "  The memory accessors b@, w@, d@ and q@ read or, as an assignment target, write a byte, "
                    "word, double word or quad word without side effects; b!, w!, d! and q! do the same with side "
                    "effects.\n"
                    "  They use program memory unless prefixed with d (data) or i (I/O), as in db@ or iw@.\n"
                    "  Numbers are hexadecimal unless prefixed with # (decimal), 0o (octal) or $ / 0x (hex).\n"},
    {"comments", "\nCode annotation commands\nType help <command> for further details on each command\n\n"
                 "  comadd[//] <address>,<comment> -- add a comment to an instruction\n"
                 "  comdelete <address> -- remove the comment of an instruction\n"
                 "  comsave -- save the comments to the comment file\n"
                 "  comlist -- list the comments of the comment file\n"
                 "  commit[/*] <address>,<comment> -- add a comment and save the comment file\n"},
    {"cheats", "\nCheat Commands\nType help <command> for further details on each command\n\n"
               "  cheatinit [[<sign>[<width>[<swap>]]],[<address>,<length>[,<space>]]] -- start a cheat search\n"
               "  cheatrange <address>,<length> -- add a range to the search\n"
               "  cheatnext <condition>[,<comparisonvalue>] -- keep the candidates that changed as asked\n"
               "  cheatnextf <condition>[,<comparisonvalue>] -- the same, against the first values\n"
               "  cheatlist [<filename>] -- list the candidates, or write them as cheats\n"
               "  cheatundo -- undo the last filter\n"},
    {"image", "\nImage Commands\nType help <command> for further details on each command\n\n"
              "  images -- list the media image devices and what they hold\n"
              "  mount <instance>,<filename> -- mount a file on a media device\n"
              "  unmount <instance> -- unmount the file of a media device\n"},

    {"do",
     "\n  do <expression>\n\nThe do command simply evaluates the given <expression>. This is typically used to set "
     "or modify variables.\n\nExamples:\n\ndo pc = 0\n  Sets the register 'pc' to 0.\n"},
    {"symlist",
     "\n  symlist [<CPU>]\n\nLists the global symbols in alphabetical order or, with a <CPU>, the symbols of "
     "that CPU. Symbols that cannot be assigned are marked with an asterisk.\n\nExamples:\n\nsymlist\n  Lists "
     "the global symbols.\n\nsymlist maincpu\n  Lists the symbols of the CPU ':maincpu'.\n"},
    {"softreset", "\n  softreset\n\nResets the machine as its reset button would.\n"},
    {"hardreset", "\n  hardreset\n\nRestarts the machine as if it had been switched off and on.\n"},
    {"print",
     "\n  print <item>[,...]\n\nThe print command prints the results of one or more expressions to the debugger "
     "console as hexadecimal values.\n\nExamples:\n\nprint pc\n  Prints the value of 'pc' to the console as a "
     "hex number.\n\nprint a,b,a+b\n  Prints a, b, and the value of a+b to the console as hex numbers.\n"},
    {"printf",
     "\n  printf <format>[,<item>[,...]]\n\nPrints the items to the console through a C-style <format>. Only "
     "these conversions are known:\n\n  %[0][<n>]d -- a signed decimal number, in at least <n> places\n"
     "  %[0][<n>]x -- a hexadecimal number, in at least <n> places\n  %% -- a percent sign\n  \\n -- a new "
     "line\n\nA leading 0 pads with zeros.\n\nExamples:\n\nprintf \"PC=%04X\",pc\n  Prints the PC as four hex "
     "digits.\n\nprintf \"A=%d B=%d\",a,b\n  Prints a and b as decimal numbers.\n"},
    {"logerror",
     "\n  logerror <format>[,<item>[,...]]\n\nFormats the items as printf does and writes the text to the error "
     "log.\n\nExample:\n\nlogerror \"PC=%04X\\n\",pc\n  Writes the PC to the error log.\n"},
    {"tracelog",
     "\n  tracelog <format>[,<item>[,...]]\n\nFormats the items as printf does and writes the text to the trace "
     "file of the visible CPU. Without an open trace file nothing happens.\n\nExample:\n\ntracelog \"A=%02X\\n\",a\n"
     "  Writes the value of a to the trace file.\n"},
    {"tracesym",
     "\n  tracesym <item>[,...]\n\nWrites each named symbol of the visible CPU, in the symbol's display format, "
     "to the trace file. Without an open trace file nothing happens.\n\nExample:\n\ntracesym pc\n  Writes the PC "
     "to the trace file.\n"},
    {"history",
     "\n  history [<CPU>,[<length>]]\n\nShows the most recently executed PCs of a CPU (the visible CPU by default) "
     "with their disassembly, oldest first. <length> is the largest number of lines, at most 256.\n\nExample:"
     "\n\nhistory ,5\n  Shows the last five instructions of the visible CPU.\n"},
    {"trackpc",
     "\n  trackpc [<bool>,[<CPU>,[<bool>]]]\n\nTurns the marking of visited PCs in the disassembly views on (the "
     "default) or off, for a CPU (the visible CPU by default). A true third parameter forgets the PCs seen so "
     "far.\n\nExample:\n\ntrackpc 1,,1\n  Tracks the visible CPU's PCs afresh.\n"},
    {"trackmem",
     "\n  trackmem [<bool>,[<CPU>,[<bool>]]]\n\nTurns the recording of the PC of each memory write on (the "
     "default) or off, for a CPU (the visible CPU by default). A true third parameter forgets what was "
     "recorded. pcatmem reads the records.\n\nExample:\n\ntrackmem\n  Records the writes of the visible CPU.\n"},
    {"pcatmem",
     "\n  pcatmem[{d|i|o}] <address>[:<space>]\n\nShows the PC of the instruction that last wrote the value now at "
     "<address>, recorded by trackmem. pcatmem uses the program space, pcatmemd the data space, pcatmemi the "
     "I/O space and pcatmemo the opcodes space.\n\nExample:\n\npcatmem 400000\n  Shows which PC wrote program "
     "address 400000.\n"},
    {"pcatmemd", "#pcatmem"},
    {"pcatmemi", "#pcatmem"},
    {"pcatmemo", "#pcatmem"},
    {"rewind[rw]",
     "\n  rewind[rw]\n\nLoads the latest rewind state, going back one step. step, over and out save a rewind "
     "state before they run.\n"},
    {"statesave[ss]",
     "\n  statesave[ss] <filename>\n\nSaves the machine's state to <filename> with \".sta\" added, in the state "
     "directory.\n\nExample:\n\nss level2\n  Saves the state as level2.sta.\n"},
    {"stateload[sl]",
     "\n  stateload[sl] <filename>\n\nLoads the machine's state from <filename> with \".sta\" added, in the state "
     "directory.\n\nExample:\n\nsl level2\n  Loads the state level2.sta.\n"},
    {"snap",
     "\n  snap [<filename>[,<scrnum>]]\n\nSaves a snapshot of one screen (numbered from 0) as a PNG file, or of "
     "the configured view without <scrnum>. \".png\" is added when the name lacks it.\n\nExample:\n\nsnap "
     "shot,0\n  Saves the first screen as shot.png.\n"},
    {"source", "\n  source <filename>\n\nRuns the commands of a file, one line at a time.\n\nExample:\n\nsource "
               "breaks.txt\n  Runs the commands of breaks.txt.\n"},
    {"time", "\n  time\n\nPrints the machine's emulated time.\n"},
    {"quit", "\n  quit\n\nEnds the program at once.\n"},
    {"dasm",
     "\n  dasm <filename>,<address>,<length>[,<opcodes>[,<CPU>]]\n\nDisassembles <length> bytes from <address> to "
     "a file, with the raw opcode bytes unless <opcodes> is false.\n\nExample:\n\ndasm code.asm,0,1000\n  "
     "Disassembles 0 to FFF into code.asm.\n"},
    {"find",
     "\n  f[ind][{d|i|o}] <address>[:<space>],<length>[,<data>[,...]]\n\nSearches the range for the data and "
     "prints every address where it matches. The data are quoted strings, values and \"?\" wildcards. A value "
     "takes the size of the prefix b. (byte), w. (word), d. (double word) or q. (quad word), which carries over "
     "to the values after it. findd searches the data space, findi the I/O space and findo the opcodes "
     "space.\n\nExamples:\n\nf 0,10000,\"HIGH SCORE\",0\n  Searches for the string and a zero byte.\n\nf "
     "0,10000,w.1234,?,5\n  Searches for the word 1234, any word and the word 5.\n"},
    {"findd", "#find"},
    {"findi", "#find"},
    {"findo", "#find"},
    {"fill", "\n  fill[{d|i|o}] <address>[:<space>],<length>[,<data>[,...]]\n\nFills the range with the data, repeated "
             "until the range is covered. The data are quoted strings and values with the size prefixes b., w., d. and "
             "q. of find. filld fills the data space, filli the I/O space and fillo the opcodes space.\n\nExample:\n\n"
             "fill 100,10,55\n  Writes 55 to the sixteen bytes from 100.\n"},
    {"filld", "#fill"},
    {"filli", "#fill"},
    {"fillo", "#fill"},
    {"dump",
     "\n  dump[{d|i|o}] <filename>,<address>[:<space>],<length>[,<group>[,<ascii>[,<rowsize>]]]\n\nDumps the range "
     "to a text file in hexadecimal, <group> bytes to a chunk (1, 2, 4 or 8; the data width by default), with "
     "an ASCII column unless <ascii> is false, and <rowsize> bytes to a row (16 by default). dumpd dumps the "
     "data space, dumpi the I/O space and dumpo the opcodes space.\n\nExample:\n\ndump mem.txt,0,100\n  Dumps "
     "0 to FF to mem.txt.\n"},
    {"dumpd", "#dump"},
    {"dumpi", "#dump"},
    {"dumpo", "#dump"},
    {"strdump",
     "\n  strdump[{d|i|o}] <filename>,<address>[:<space>],<length>[,<term>]\n\nWrites the strings of the range to "
     "a text file, one to a line with C-style escapes. Strings end at a NUL byte or at <term>; a <term> of -80 "
     "ends them at a byte with its top bit set.\n\nExample:\n\nstrdump text.txt,8000,1000\n  Dumps the strings "
     "of 8000 to 8FFF.\n"},
    {"strdumpd", "#strdump"},
    {"strdumpi", "#strdump"},
    {"strdumpo", "#strdump"},
    {"save",
     "\n  save[{d|i|o}] <filename>,<address>[:<space>],<length>\n\nSaves the range to a binary file, each address "
     "unit least significant byte first. saved saves the data space, savei the I/O space and saveo the opcodes "
     "space.\n\nExample:\n\nsave ram.bin,c000,2000\n  Saves C000 to DFFF.\n"},
    {"saved", "#save"},
    {"savei", "#save"},
    {"saveo", "#save"},
    {"saver",
     "\n  saver <filename>,<address>,<length>,<region>\n\nSaves <length> bytes of a memory region from the offset "
     "<address> to a binary file; a length of 0 means to the region's end.\n\nExample:\n\nsaver gfx.bin,0,0,gfx\n"
     "  Saves the whole region 'gfx'.\n"},
    {"load", "\n  load[{d|i|o}] <filename>,<address>[:<space>][,<length>]\n\nLoads a binary file into memory from "
             "<address>. A missing, zero or too large <length> loads the whole file. loadd loads into the data space, "
             "loadi the I/O space and loado the opcodes space.\n\nExample:\n\nload ram.bin,c000\n  Loads ram.bin at "
             "C000.\n"},
    {"loadd", "#load"},
    {"loadi", "#load"},
    {"loado", "#load"},
    {"loadr",
     "\n  loadr <filename>,<address>,<length>,<region>\n\nLoads a binary file into a memory region from the offset "
     "<address>. A zero or too large <length> loads the whole file.\n\nExample:\n\nloadr patch.bin,100,0,maincpu\n"
     "  Loads patch.bin into the region 'maincpu' at 100.\n"},
    {"step", "\n  s[tep] [<count>=1]\n\nSteps into <count> instructions and stops.\n\nExample:\n\ns 4\n  Steps four "
             "instructions.\n"},
    {"over", "\n  o[ver] [<count>=1]\n\nSteps over <count> instructions, running called subroutines to their end.\n\n"
             "Example:\n\no\n  Steps over one instruction.\n"},
    {"out", "\n  out\n\nRuns until the current subroutine returns.\n"},
    {"go", "\n  g[o] [<address>]\n\nResumes execution, stopping at <address> when one is given.\n\nExample:\n\ng 1234\n"
           "  Runs until the PC reaches 1234.\n"},
    {"gbf", "\n  gbf [<condition>]\n\nRuns until a conditional branch is not taken, and <condition> holds.\n"},
    {"gbt", "\n  gbt [<condition>]\n\nRuns until a conditional branch is taken, and <condition> holds.\n"},
    {"gni", "\n  gn[i] [<count>]\n\nRuns until the instruction <count> instructions after the current one (1 by "
            "default), stepping over calls. <count> is at most 512 (decimal); 0 does nothing.\n"},
    {"gex", "\n  ge[x] [<exception>,[<condition>]]\n\nRuns until an exception of the given number (any by default) is "
            "raised and <condition> holds.\n\nExample:\n\nge 2\n  Runs until exception 2.\n"},
    {"gint", "\n  gi[nt] [<irqline>]\n\nRuns until an interrupt is taken on <irqline>, or on any line.\n\nExample:\n\n"
             "gi 4\n  Runs until interrupt 4.\n"},
    {"gtime",
     "\n  gt[ime] <milliseconds>\n\nRuns for the given emulated time.\n\nExample:\n\ngtime #10000\n  Runs for ten "
     "seconds.\n"},
    {"gvblank", "\n  gv[blank]\n\nRuns until the next VBLANK.\n"},
    {"next", "\n  n[ext]\n\nRuns until another CPU starts executing.\n"},
    {"focus",
     "\n  focus <CPU>\n\nMakes the debugger stop only in <CPU>; every other CPU is ignored.\n\nExample:\n\nfocus 1\n"
     "  Stops only in the second CPU.\n"},
    {"ignore", "\n  ignore [<CPU>[,<CPU>[,...]]]\n\nMakes the debugger stop no longer in the given CPUs, or lists the "
               "ignored CPUs. At least one CPU stays observed.\n\nExample:\n\nignore audiocpu\n  Ignores the CPU "
               "':audiocpu'.\n"},
    {"observe",
     "\n  observe [<CPU>[,<CPU>[,...]]]\n\nMakes the debugger stop in the given CPUs again, or lists the observed "
     "CPUs.\n\nExample:\n\nobserve audiocpu\n  Observes the CPU ':audiocpu'.\n"},
    {"trace",
     "\n  trace {<filename>|off}[,<CPU>[,[noloop|logerror][,<action>]]]\n\nTraces every instruction of a CPU (the "
     "visible CPU by default) to a file, or stops with off. A name that begins with >> appends. The flags, "
     "joined by |, are noloop (loops are written in full) and logerror (error log lines go to the trace). The "
     "<action> runs before each line.\n\nExamples:\n\ntrace cpu.tr\n  Traces the visible CPU to cpu.tr.\n\ntrace "
     ">>cpu.tr,,noloop|logerror\n  Appends to cpu.tr with both flags.\n"},
    {"traceover",
     "\n  traceover {<filename>|off}[,<CPU>[,[noloop|logerror][,<action>]]]\n\nTraces as trace does, stepping "
     "over subroutine calls, which are not written.\n\nExample:\n\ntraceover cpu.tr\n  Traces the visible CPU "
     "without its calls.\n"},
    {"traceflush", "\n  traceflush\n\nFlushes every open trace file.\n"},
    {"bpset",
     "\n  bp[set] <address>[:<CPU>][,<condition>[,<action>]]\n\nSets a breakpoint that stops when the CPU reaches "
     "<address> and <condition> holds, then runs <action>. The index is printed.\n\nExamples:\n\nbp 1234\n  "
     "Stops at 1234.\n\nbp 1234,r0==0,{print r1; g}\n  Prints r1 at 1234 when r0 is 0, and goes on.\n"},
    {"bpclear",
     "\n  bpclear [<bpnum>[,...]]\n\nClears the given breakpoints, or all of them.\n\nExample:\n\nbpclear 3\n  "
     "Clears breakpoint 3.\n"},
    {"bpdisable",
     "\n  bpdisable [<bpnum>,[...]]\n\nDisables the given breakpoints, or all of them.\n\nExample:\n\nbpdisable 3\n"
     "  Disables breakpoint 3.\n"},
    {"bpenable",
     "\n  bpenable [<bpnum>,[...]]\n\nEnables the given breakpoints, or all of them.\n\nExample:\n\nbpenable 3\n"
     "  Enables breakpoint 3.\n"},
    {"bplist", "\n  bplist [<CPU>]\n\nLists the breakpoints of every CPU, or of one.\n"},
    {"wpset",
     "\n  wp[{d|i|o}][set] <address>[:<space>],<length>,<type>[,<condition>[,<action>]]\n\nSets a watchpoint on "
     "<length> addresses from <address>. <type> is r (reads), w (writes) or rw (both). The condition can use "
     "wpaddr (the address accessed) and wpdata (the data). wpdset watches the data space, wpiset the I/O space "
     "and wposet the opcodes space.\n\nExamples:\n\nwp 1000,4,w\n  Stops on writes to 1000 to 1003.\n\nwp "
     "1000,1,r,wpdata==5\n  Stops when 5 is read from 1000.\n"},
    {"wpdset", "#wpset"},
    {"wpiset", "#wpset"},
    {"wposet", "#wpset"},
    {"wpclear",
     "\n  wpclear [<wpnum>[,...]]\n\nClears the given watchpoints, or all of them.\n\nExample:\n\nwpclear 3\n  "
     "Clears watchpoint 3.\n"},
    {"wpdisable",
     "\n  wpdisable [<wpnum>[,...]]\n\nDisables the given watchpoints, or all of them.\n\nExample:\n\nwpdisable 3\n"
     "  Disables watchpoint 3.\n"},
    {"wpenable",
     "\n  wpenable [<wpnum>[,...]]\n\nEnables the given watchpoints, or all of them.\n\nExample:\n\nwpenable 3\n"
     "  Enables watchpoint 3.\n"},
    {"wplist", "\n  wplist [<CPU>]\n\nLists the watchpoints of every CPU, or of one.\n"},
    {"rpset",
     "\n  rp[set] <condition>[,<action>]\n\nSets a registerpoint that stops when <condition> becomes true as the "
     "visible CPU runs. Give the condition in braces when it holds commas.\n\nExample:\n\nrp {r0==5}\n  Stops "
     "when r0 becomes 5.\n"},
    {"rpclear",
     "\n  rpclear [<rpnum>[,...]]\n\nClears the given registerpoints, or all of them.\n\nExample:\n\nrpclear 3\n"
     "  Clears registerpoint 3.\n"},
    {"rpdisable", "\n  rpdisable [<rpnum>[,...]]\n\nDisables the given registerpoints, or all of them.\n\nExample:\n\n"
                  "rpdisable 3\n  Disables registerpoint 3.\n"},
    {"rpenable",
     "\n  rpenable [<rpnum>[,...]]\n\nEnables the given registerpoints, or all of them.\n\nExample:\n\nrpenable 3\n"
     "  Enables registerpoint 3.\n"},
    {"rplist", "\n  rplist\n\nLists the registerpoints of every CPU.\n"},
    {"epset",
     "\n  ep[set] <type>[,<condition>[,<action>]]\n\nSets an exception point on the visible CPU that stops when "
     "exception <type> is raised and <condition> holds.\n\nExample:\n\nep 2\n  Stops on exception 2.\n"},
    {"epclear",
     "\n  epclear [<epnum>[,...]]\n\nClears the given exception points, or all of them.\n\nExample:\n\nepclear 3\n"
     "  Clears exception point 3.\n"},
    {"epdisable",
     "\n  epdisable [<epnum>[,...]]\n\nDisables the given exception points, or all of them.\n\nExample:\n\n"
     "epdisable 3\n  Disables exception point 3.\n"},
    {"epenable", "\n  epenable [<epnum>[,...]]\n\nEnables the given exception points, or all of them.\n\nExample:\n\n"
                 "epenable 3\n  Enables exception point 3.\n"},
    {"eplist", "\n  eplist\n\nLists the exception points of every CPU.\n"},
    {"map",
     "\n  map[{d|i|o}] <address>[:<space>]\n\nShows the physical address and the handler behind a logical address, "
     "for a read, a write and a fetch. mapd maps a data address, mapi an I/O address and mapo an opcodes "
     "address.\n\nExample:\n\nmap 152d0\n  Shows how program address 152D0 is mapped.\n"},
    {"mapd", "#map"},
    {"mapi", "#map"},
    {"mapo", "#map"},
    {"memdump", "\n  memdump [<filename>,[<device>]]\n\nWrites the memory maps of every address space to a file "
                "(\"memdump.log\" by default), or only of the spaces below <device>.\n"},
    {"comlist", "\n  comlist\n\nLists the comments stored in the comment file.\n"},
    {"comadd",
     "\n  comadd[//] <address>,<comment>\n\nAdds a comment to the instruction at <address>.\n\nExample:\n\n// "
     "1000,score update\n  Comments the instruction at 1000.\n"},
    {"//", "#comadd"},
    {"commit",
     "\n  commit[/*] <address>,<comment>\n\nAdds a comment to the instruction at <address> and saves the comment "
     "file.\n"},
    {"comsave", "\n  comsave\n\nSaves the comments to the comment file.\n"},
    {"comdelete", "\n  comdelete\n\nRemoves the comment of the instruction at the given address.\n"},
    {"cheatinit",
     "\n  cheatinit [[<sign>[<width>[<swap>]]],[<address>,<length>[,<space>]]]\n\nStarts a cheat search over the "
     "writable RAM, or over a range. <sign> is s (signed) or u (unsigned), <width> is b, w, d or q, and a final "
     "s swaps the bytes.\n\nExample:\n\ncheatinit ub,0,1000\n  Searches unsigned bytes from 0 to FFF.\n"},
    {"cheatrange",
     "\n  cheatrange <address>,<length>\n\nAdds a range to the cheat search.\n\nExample:\n\ncheatrange 2000,100\n"
     "  Adds 2000 to 20FF.\n"},
    {"cheatnext",
     "\n  cheatnext <condition>[,<comparisonvalue>]\n\nKeeps the candidates whose value changed as <condition> "
     "says since the last search. The conditions: all, equal (eq), notequal (ne), decrease (de, -), increase "
     "(in, +), decreaseorequal (deeq), increaseorequal (ineq), smallerof (lt, <), greaterof (gt, >) and "
     "changedby (ch, ~).\n\nExample:\n\ncheatnext de,1\n  Keeps the values that went down by 1.\n"},
    {"cheatnextf",
     "\n  cheatnextf <condition>[,<comparisonvalue>]\n\nKeeps the candidates whose value changed as <condition> "
     "says since the first search, with the conditions of cheatnext.\n"},
    {"cheatlist", "\n  cheatlist [<filename>]\n\nLists the candidates, or writes them to a file as cheat entries.\n"},
    {"cheatundo", "\n  cheatundo\n\nUndoes the last cheatnext or cheatnextf.\n"},
    {"images", "\n  images\n\nLists the media image devices and the files they hold.\n"},
    {"mount",
     "\n  mount <instance>,<filename>\n\nMounts a file on the media device named <instance>.\n\nExample:\n\nmount "
     "cart,game.bin\n  Mounts game.bin on the cartridge slot.\n"},
    {"unmount", "\n  unmount <instance>\n\nUnmounts the file of the media device named <instance>.\n"},
    {nullptr, nullptr}};

// Holds the topics read so far, the place in the table where reading goes on, and the last list of
// near matches. Between calls the map contains the rows above m_next_entry and no others, so a
// name missing from the map can still be ahead in the table; find keeps the two in step by adding
// each row as it passes it. Nothing in the class depends on a machine, so topics loaded for one
// debugger serve the next.
class help_manager
{
public:
    // Gives the one manager of the process. The reference stays valid until static objects are
    // destroyed at exit.
    static help_manager &instance()
    {
        // Built on the first call and not again. The language guards this construction even when
        // threads race for it, but that protection ends here and does not cover the members find
        // changes afterwards. The new object has an empty map and stands at the first row, so the
        // cost of the first request depends on how far down its topic is.
        static help_manager s_instance;
        return s_instance;
    }

    // Tries the exact name first, in the map and then in the rest of the table, and only then
    // treats the request as a prefix. That order lets "map" give its page although mapd, mapi and
    // mapo begin with it too, while "ma" gives a list of the four. The result is never null. A
    // page points into the table and stays valid for the whole run; a list lies in m_ambiguous and
    // lasts only until the next ambiguous request.
    char const *find(std::string_view tag)
    {
        // A lowered copy, so that "MEMORY" finds "memory". It belongs to this call, and the
        // caller's characters are not needed once find has returned.
        std::string const request = strmakelower(tag);
        // Rows already passed are not visited again by the loop below, so this lookup is the only
        // exact test they get. Without it a second request for "find" would run on to the prefix
        // search, where findd, findi and findo match as well, and would get a list instead of its
        // page.
        if (auto const found = m_topics.find(request); found != m_topics.end())
            return found->second;

        // Reads on from where the last call stopped. The pointer stays on the null row once it
        // gets there, so in later calls the loop does nothing. Leaving the loop at its end means
        // every row is in the map, which the prefix search needs: with only the general topics
        // loaded, "com" would seem to mean "comments" alone, though comadd, comlist and others
        // follow further down.
        while (m_next_entry->tag)
        {
            // The step forward happens together with taking the row, before a match can return, so
            // the next call starts with the row after this one. From a fresh manager, "memory"
            // takes the rows "", "general" and "memory" and returns with three topics loaded;
            // "execution" asked next takes just one more.
            help_item const &item = *m_next_entry++;
            // A local pointer, because the table is const: an alias is resolved in this variable,
            // and the row itself keeps its '#'.
            char const *text = item.help;
            // An alias gets the text of the tag after its '#', so "findd" is stored with the page
            // of "find" and later lookups need no second step. The inner find is used without a
            // test and must succeed, which holds because the target row is above and thus already
            // loaded. An alias placed above its target, or one with a misspelt target, would
            // dereference the end iterator. An alias of an alias would work, since the text stored
            // for the first is already resolved.
            if (text[0] == '#')
                text = m_topics.find(std::string_view(text + 1))->second;
            // emplace leaves an existing key alone, and the iterator then points at the earlier
            // topic. The key is a view of the literal, not a copy of its characters.
            auto const [it, inserted] = m_topics.emplace(item.tag, text);
            // Compared after the row is in the map, so the topic that ends the search is loaded as
            // well, and the next request for it is answered by the lookup at the top. The empty
            // request matches the first row at once and so loads a single topic.
            if (request == it->first)
                return it->second;
        }

        // Gives the first tag not less than the request. Tags that begin with the request sort
        // after it and next to each other, so if there are any, the first one is here; for "ste"
        // it is "step". An exact match is ruled out by now, so a tag that begins with the request
        // is longer than it.
        auto const candidate = m_topics.lower_bound(request);
        // Nothing begins with the request, so the main page is the answer: the empty tag sorts
        // before all others and is therefore begin(), which exists because the whole table has
        // been loaded. The end test has to come first, as end() cannot be read. "xyz" sorts after
        // the last tag and stops at that test; "mapx" lands on "memdump", which does not begin
        // with it, and stops at the second.
        if (candidate == m_topics.end() || !candidate->first.starts_with(request))
            return m_topics.begin()->second;
        // One look ahead settles whether the match is alone, since tags sharing a prefix are
        // neighbours. The candidate is not end() here, so stepping past it is allowed; the result
        // may be end(), which the next test allows for.
        auto next = std::next(candidate);
        // A single match is as good as the full name. For "ste" the next tag is "strdump", so the
        // page of step is returned; for "st" the first tag is "stateload[sl]" and the next
        // "statesave[ss]", so the request goes on to the list.
        if (next == m_topics.end() || !next->first.starts_with(request))
            return candidate->second;
        // Assigning rather than appending drops the list of the previous ambiguous request. A
        // pointer returned for that earlier list must not be used any more, so its text has to be
        // printed or copied before help is asked for again.
        m_ambiguous = "Ambiguous help request, did you mean:\n";
        // Walks the neighbours from the first match until one no longer begins with the request or
        // the map ends, so the list is in sorted order. "ma" yields "help map?", "help mapd?",
        // "help mapi?" and "help mapo?", although all four show the same page, because tags are
        // compared and not texts. A string_view promises no terminating null, so the tag is passed
        // with its length, cast to the int that a printf-style star precision takes.
        for (auto it = candidate; it != m_topics.end() && it->first.starts_with(request); ++it)
            m_ambiguous += util::string_format("  help %.*s?\n", int(it->first.size()), it->first.data());
        // Taken after the loop, because appending can move the characters to a new buffer.
        return m_ambiguous.c_str();
    }

    // Counts the map entries and loads nothing itself, so the number shows how far down the table
    // requests have reached: 0 before the first, 1 after an empty one, and the whole table after a
    // request that equals no tag. An alias counts as a topic of its own, since it has its own key.
    std::size_t loaded() const noexcept { return m_topics.size(); }

private:
    // Topic name to page, with aliases already resolved. The order is needed, not just handy: the
    // prefix search relies on matching tags being neighbours, and the fallback on the empty tag
    // coming first, so an unordered map would break both. std::less<> lets a std::string be
    // compared with the keys directly.
    std::map<std::string_view, char const *, std::less<>> m_topics;
    // The first row not yet in the map. It only moves forward, one row for each pass of the loop
    // in find, and comes to rest on the row of nulls, never past it. The table is made of
    // constants, so it is ready before this initializer can run.
    help_item const *m_next_entry = f_static_help_list;
    // Keeps the list of near matches alive after find returns, since callers get a bare pointer.
    // It holds one list at a time and is left alone by requests that find a page or fall back to
    // the main page.
    std::string m_ambiguous;
};

} // namespace

// The way into the lookup for other code, as the manager class is local to this file. An empty tag
// gives the main page. The caller does not own the result and cannot tell a lasting page from a
// list by the pointer, so it should copy any text it wants to keep.
char const *debug_get_help(std::string_view tag)
{
    return help_manager::instance().find(tag);
}

// Reports the progress of the loading without advancing it. Called before any help request, it
// creates the manager and returns 0, as building that reads no row.
std::size_t debug_help_topics_loaded()
{
    return help_manager::instance().loaded();
}

// Shows the page for the first parameter, or the main page when there is none; further parameters
// are ignored. An unknown or ambiguous name is no error here, because the lookup has a text for
// those cases too.
void debugger_commands::execute_help(params const &params)
{
    // The text goes in as the argument of "%s" and not as the format: pages such as the one for
    // printf contain percent signs, which would otherwise be read as conversions with no arguments
    // behind them. params[0] is touched only after the empty check, as it exists only when a
    // parameter was given. The texts end in a line feed of their own, so with the one added here
    // the output ends in two. A list of near matches is used at once, before another lookup can
    // replace it.
    m_console.printf_wrap(80, "%s\n", debug_get_help(params.empty() ? std::string_view() : params[0]));
}
