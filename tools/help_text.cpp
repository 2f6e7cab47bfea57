#include "tools/help_text.h"

#include "tools/settings_keys.h"

namespace cli {

std::string MainHelp() {
  return "usage: vximgio COMMAND [ARGS]\n"
         "\n"
         "Reads and writes Targa, BMP, PNG and JPEG images through the vximgio components.\n"
         "\n"
         "commands:\n"
         "  convert     convert images to another format, with export settings\n"
         "  info        show format, size and alpha depth of images\n"
         "  formats     list the import and export formats\n"
         "  configure   edit the stored export settings in a terminal dialog\n"
         "  settings    print the stored export settings\n"
         "  register    register the module in the component registry\n"
         "  unregister  remove the module's registration\n"
         "\n"
         "Run `vximgio COMMAND --help` for the options of each command.\n"
         "The registry is $COMRT_REGISTRY (default ~/.local/share/comrt/registry.db); the\n"
         "settings are kept in ~/.config/vximgio/settings.db unless --settings names a file.\n";
}

std::string ConvertHelp() {
  return "usage: vximgio convert IN... (-o OUT | -d DIR -t FORMAT) [options]\n"
         "\n"
         "Imports each input (its extension picks the reader) and exports it: to OUT, whose\n"
         "extension picks the format, or into DIR with the extension of FORMAT.\n"
         "An existing output is never damaged: each file is written under a temporary name\n"
         "beside it and moved into place only when the export succeeded.\n"
         "\n"
         "options:\n"
         "  -o, --output OUT      the output file (one input only)\n"
         "  -d, --directory DIR   the output folder (created if missing)\n"
         "  -t, --type FORMAT     output format: tga, bmp, png or jpg\n"
         "  --set KEY=VALUE       an export setting for this run (repeatable), on top of the\n"
         "                        stored settings\n"
         "  --settings FILE       the settings file to start from\n"
         "  -j, --jobs N          parallel conversions (default: the number of cores)\n"
         "  --overwrite           replace outputs that exist\n"
         "  --from-list FILE      read input names from FILE, one per line ('-' or a bare '-'\n"
         "                        argument: standard input)\n"
         "  --json                one JSON object per file on standard output\n"
         "\n"
         "settings:\n" +
         SettingsHelp() +
         "\n"
         "Exit status: 0 when every file converted, 1 when any failed, 2 for a usage error.\n";
}

std::string InfoHelp() {
  return "usage: vximgio info [--json] FILE...\n"
         "\n"
         "Prints the format, width, height and alpha depth (bits) of each image.\n"
         "  --json   one JSON object per file\n";
}

std::string FormatsHelp() {
  return "usage: vximgio formats [--raw]\n"
         "\n"
         "Lists the registered import and export formats.\n"
         "  --raw    print the two file-dialog filter strings themselves\n";
}

std::string ConfigureHelp() {
  return "usage: vximgio configure [FORMAT|all] [--settings FILE]\n"
         "\n"
         "Opens the export settings dialog in the terminal for one format (tga, bmp, png,\n"
         "jpg) or for all of them (the default) and keeps what you confirm in the settings\n"
         "file. Keys: Tab/Shift-Tab move, Space toggles, arrows change lists and sliders,\n"
         "Enter is OK, Escape cancels, Ctrl-PageUp/PageDown or Alt+letter switch pages.\n";
}

std::string SettingsHelpText() {
  return "usage: vximgio settings [--settings FILE] [--reset]\n"
         "\n"
         "Prints the stored export settings of each format.\n"
         "  --reset  every format starts again from its defaults; a settings file that is\n"
         "           damaged is moved aside (as FILE.damaged-YYYYmmdd-HHMMSS) for a fresh one\n";
}

std::string RegisterHelp() {
  return "usage: vximgio register [--repair] | vximgio unregister\n"
         "\n"
         "Registers (or unregisters) the vximgio module that ships with this command in the\n"
         "component registry in use ($COMRT_REGISTRY or ~/.local/share/comrt/registry.db).\n"
         "Other commands register it by themselves when it is missing.\n"
         "  --repair  a damaged registry is moved aside (as NAME.damaged-YYYYmmdd-HHMMSS),\n"
         "            the module is registered into a fresh one, and the other modules the\n"
         "            damaged one named are listed, to be registered again\n";
}

}  // namespace cli
