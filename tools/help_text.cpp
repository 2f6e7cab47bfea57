#include "tools/help_text.h"

#include "tools/convert_options.h"
#include "tools/settings_keys.h"

namespace cli {

std::string MainHelp() {
  return "usage: vximgio COMMAND [ARGS]\n"
         "\n"
         "Reads and writes Targa, BMP, PNG, JPEG and WebP images, and reads GIF, through the\n"
         "vximgio components.\n"
         "\n"
         "commands:\n"
         "  convert     convert images to another format, with export settings\n"
         "  info        show format, size, samples and metadata of images\n"
         "  formats     list the import and export formats\n"
         "  configure   edit the stored export settings in a terminal dialog\n"
         "  settings    print the stored export settings, or reset them\n"
         "  register    register the modules in the component registry\n"
         "  unregister  remove the modules' registration\n"
         "  version     print the version and the modules in use (also --version)\n"
         "\n"
         "Run `vximgio COMMAND --help` for the options of each command.\n"
         "The registry is $COMRT_REGISTRY (default ~/.local/share/comrt/registry.db); the\n"
         "settings are kept in ~/.config/vximgio/settings.db unless --settings names a file.\n";
}

std::string ConvertHelp() {
  ConvertOptions unused;
  return "usage: vximgio convert IN... (-o OUT | -d DIR -t FORMAT) [options]\n"
         "\n"
         "Imports each input and exports it: to OUT, whose extension picks the format unless\n"
         "-t does, or into DIR with the extension of FORMAT. An input is read by its extension,\n"
         "and by its content when that fails (a line says so); a lone - reads an image from\n"
         "standard input by its content, FORMAT:- (png:-) one of that format, and -o - (with\n"
         "-t) or -o FORMAT:- writes standard output, every message then going to standard\n"
         "error. Input names come from the command line or --from-list (- for standard input).\n"
         "-o makes no folder; -d DIR does. -- ends the options.\n"
         "\n"
         "The colour profile, EXIF, XMP and resolution are kept wherever the output format\n"
         "holds them (PNG and JPEG all, BMP the resolution, Targa, WebP and GIF none) unless\n"
         "--strip is given. What an output cannot hold is said in one line per file, only\n"
         "when something is dropped: samples deeper than 8 bits, frames after the first,\n"
         "transparency (when a pixel is not opaque), and each metadata kind the format holds\n"
         "none of or has too little room for; --strip silences the metadata, --quiet the\n"
         "line, and --json gives a \"dropped\" list. A picture larger than the format holds\n"
         "fails with the format's limit before it is read.\n"
         "\n"
         "Every output name is worked out before anything is written: two inputs that would\n"
         "write one output, or -o naming another format than -t, write nothing. Each file is\n"
         "written in a private temporary folder beside its output and moved into place only\n"
         "when the export succeeded, so an existing output is never damaged; SIGINT, SIGTERM\n"
         "and SIGHUP remove the temporaries, print the summary and exit with 128 + the signal.\n"
         "The folders of a run that was killed (SIGKILL) are removed by the next run that\n"
         "writes into their folder, once their process is gone. --overwrite writes through a\n"
         "link to its target and keeps the replaced file's mode, and its owner where it may.\n"
         "--skip-existing skips an output that is a file with something in it (or a link to\n"
         "one), replaces an empty one, and fails a folder or a dangling link there. -r names\n"
         "what it leaves out: FIFOs, devices, sockets and dangling links under an image's\n"
         "name, and links to folders.\n"
         "\n"
         "options:\n" +
         OptionsHelp(ConvertOptionTable(unused)) +
         "\n"
         "settings:\n" +
         SettingsHelp() +
         "\n"
         "Names that are not UTF-8 show as \\xHH in text and as \\udcHH in JSON.\n"
         "Exit status: 0 when every file converted (or was skipped), 1 when any failed, 2 for a\n"
         "usage error, 128 + N after signal N.\n";
}

std::string InfoHelp(const std::vector<Option>& options) {
  return "usage: vximgio info [--json] [--] FILE...\n"
         "\n"
         "Prints the format, width, height and alpha depth (bits) of each image, its colour\n"
         "type, bits per channel, whether it is interlaced, its EXIF orientation, and the\n"
         "metadata it holds (profile and its description, EXIF, XMP, dots per inch); a file\n"
         "that its extension's importer refuses is read by its content, and a lone - is an\n"
         "image on standard input, read by its content. --json keys: file, ok,\n"
         "format, width, height, alpha_bits (also alpha), bits_per_channel, color_type,\n"
         "interlaced, orientation, icc_bytes, icc_description, exif_bytes, xmp_bytes, dpi.\n" +
         OptionsHelp(options);
}

std::string FormatsHelp(const std::vector<Option>& options) {
  return "usage: vximgio formats [--raw]\n"
         "\n"
         "Lists the registered import and export formats.\n" +
         OptionsHelp(options);
}

std::string ConfigureHelp(const std::vector<Option>& options) {
  return "usage: vximgio configure [FORMAT|all] [--settings FILE]\n"
         "\n"
         "Opens the export settings dialog in the terminal for one format (tga, bmp, png, jpg,\n"
         "webp) or for all of them (the default) and keeps what you confirm in the settings\n"
         "file, which is made when missing. Keys: Tab/Shift-Tab move, Space toggles, arrows\n"
         "change lists and sliders, Enter is OK, Escape cancels, Ctrl-PageUp/PageDown or\n"
         "Alt+letter switch pages.\n" +
         OptionsHelp(options);
}

std::string SettingsHelpText(const std::vector<Option>& options) {
  return "usage: vximgio settings [--reset [FORMAT|all]] [--settings FILE]\n"
         "\n"
         "Prints the stored export settings of each format. --reset restores the defaults\n"
         "of one format, or of all, in the settings file; a settings file that is damaged\n"
         "is moved aside (as FILE.damaged-YYYYmmdd-HHMMSS) for a fresh one.\n" +
         OptionsHelp(options);
}

std::string RegisterHelp() {
  return "usage: vximgio register [--repair] | vximgio unregister\n"
         "\n"
         "Registers (or unregisters) the modules that ship with this command, libvximgio.so\n"
         "and libvximgio-webgif.so (WebP and GIF), in the component registry in use\n"
         "($COMRT_REGISTRY or ~/.local/share/comrt/registry.db), in place of any other copy's.\n"
         "The registry keeps a record of every registration and unregistration (theirs and\n"
         "comrt-regsvr's) under ComrtModules. Other commands register a shipped module by\n"
         "themselves only into a registry that never held it (one line says so); a module\n"
         "that was unregistered stays so until `vximgio register`, and a file only it reads\n"
         "says so. When the registry names another installed copy's modules, those are used\n"
         "and every command says so once (`vximgio --version` names both); a registered\n"
         "module whose file is gone is replaced by this command's own, with one line.\n"
         "  --repair  a damaged registry is moved aside (as NAME.damaged-YYYYmmdd-HHMMSS),\n"
         "            the modules are registered into a fresh one, and the other modules the\n"
         "            damaged one named are listed, to be registered again\n";
}

std::string VersionHelp() {
  return "usage: vximgio version | vximgio --version\n"
         "\n"
         "Prints the version of the command and the paths of the modules it works with: the\n"
         "registered ones, and beside them this command's own when those are another copy's\n"
         "(or are gone), or this command's with why they are not registered.\n";
}

}  // namespace cli
