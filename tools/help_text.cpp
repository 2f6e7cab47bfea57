/*
 * Builds the help texts of the command and its sub-commands as strings and leaves the printing to
 * the callers. Where a function takes an option table, OptionsHelp adds the flag descriptions to
 * the hand-written prose, so they come from the table the sub-command parses with. Convert's help
 * goes further and opens a session to list the settings the registered modules describe, so it
 * depends on the registry and can write to standard error. Usage lines, key names and exit
 * statuses are plain prose and have to be changed together with the code they describe.
 */
#include "tools/help_text.h"

#include "tools/convert_options.h"
#include "tools/settings_list.h"

namespace cli {

// Nothing is looked up at run time, so this works with no registry or modules present. The command
// list is typed by hand: a new sub-command needs its line here too. The settings path shown is the
// one DefaultSettingsPath gives when XDG_CONFIG_HOME is unset or empty.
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
         "  view        draw images in the terminal, upright and fitted to it\n"
         "\n"
         "Run `vximgio COMMAND --help` for the options of each command.\n"
         "The registry is $COMRT_REGISTRY (default ~/.local/share/comrt/registry.db); the\n"
         "settings are kept in ~/.config/vximgio/settings.db unless --settings names a file.\n";
}

namespace {

// The keys of every export format, as the registered modules describe them.
std::string ModuleSettings() {
  // A full session with its side effects: OpenSession runs EnsureRegistered and creates both query
  // objects, which are released when this function returns.
  Session session;
  // OpenSession has by then printed the reason on standard error; a placeholder line stands in for
  // the settings, so the rest of convert's help is still shown.
  if (!OpenSession(session)) return "  (none known: the modules could not be loaded)\n";
  return SettingsText(DescribeFormats(session));
}

}  // namespace

// Takes no table, so it builds one itself. The pieces are joined in reading order: prose, options,
// the modules' settings, then damage handling and exit statuses. ModuleSettings runs on each call,
// so asking for this help opens a session.
std::string ConvertHelp() {
  // Needed only because ConvertOptionTable takes options to work on; no command line is parsed
  // into it here. As a named local it outlives the table built from it in the return expression.
  ConvertOptions unused;
  // Adjacent literals are merged before any + is applied, so the first + joins a literal to a
  // std::string; a + between two leading literals would add two pointers and not compile. Doubled
  // backslashes print as one.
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
         "The colour profile, EXIF, XMP, resolution, IPTC, text and PNG colour chunks are kept\n"
         "wherever the output format holds them (PNG all, JPEG all but the colour chunks and\n"
         "texts other than a comment, WebP the profile, EXIF and XMP, BMP the resolution, Targa\n"
         "and GIF none) unless --strip is given. CMYK JPEGs are converted through their profile.\n"
         "What an output cannot hold is said in one line per file, only when something is\n"
         "dropped: samples deeper than 8 bits, frames after the first, transparency (when a\n"
         "pixel is not opaque), and each metadata kind the format holds none of or has too\n"
         "little room for; --strip silences the metadata, --quiet the line, and --json gives a\n"
         "\"dropped\" list. A picture larger than the format holds fails with the format's limit\n"
         "before it is read.\n"
         "\n"
         "--fit WxH shrinks each picture to fit the box (the JPEG and WebP decoders shrink while\n"
         "they decode, Lanczos-3 does the rest); the resolution is scaled with the pixels.\n"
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
         "settings (--set KEY=VALUE), as each output format's module describes them:\n" +
         ModuleSettings() +
         "\n"
         "A damaged input (cut short, or its data damaged where the decoder goes on) is written\n"
         "all the same, its line saying from which row the pixels are not the file's (in --json\n"
         "\"damaged\"); --strict fails it instead and writes nothing. A fault the decoder went\n"
         "past with every pixel whole is no damage (in --json \"recovered\").\n"
         "\n"
         "Names that are not UTF-8 show as \\xHH in text and as \\udcHH in JSON.\n"
         "Exit status: 0 when every file converted (or was skipped), 1 when any failed, 2 for a\n"
         "usage error, 3 when some output came from a damaged input and none failed, 128 + N\n"
         "after signal N.\n";
}

// The JSON keys named here are written by JsonLine and its helpers in info_command.cpp; renaming
// one there means changing it here. The statuses follow the end of RunInfo, where a failed file
// outranks a damaged one.
std::string InfoHelp(const std::vector<Option>& options) {
  return "usage: vximgio info [--json] [--verify] [--] FILE...\n"
         "\n"
         "Prints the format, width, height and alpha depth (bits) of each image, its colour\n"
         "type, bits per channel, whether it is interlaced, its EXIF orientation, and the\n"
         "metadata it holds (profile and its description, EXIF, XMP, dots per inch); a file\n"
         "that its extension's importer refuses is read by its content, and a lone - is an\n"
         "image on standard input, read by its content. --json keys: file, ok,\n"
         "format, width, height, alpha_bits (also alpha), bits_per_channel, color_type,\n"
         "interlaced, orientation, icc_bytes, icc_description, exif_bytes, xmp_bytes, dpi.\n"
         "--verify decodes the pixels too and says \"whole\" or \"damaged: ...\" (--json: whole,\n"
         "damaged, recovered); a file whose pixels cannot be read fails. Exit status: 0, 1 when\n"
         "any file failed, 3 when some file is damaged and none failed.\n" +
         OptionsHelp(options);
}

// RunFormats passes in the table it parses with, so a flag added there appears among the options
// by itself, while the usage line has to be edited. Its bar between --raw and --man reflects the
// check in RunFormats that refuses both together.
std::string FormatsHelp(const std::vector<Option>& options) {
  return "usage: vximgio formats [--raw | --man]\n"
         "\n"
         "Lists the registered import and export formats.\n" +
         OptionsHelp(options);
}

// The dialog's keys are described in the prose because the option table holds command-line options
// only; a changed key binding has to be carried over by hand.
std::string ConfigureHelp(const std::vector<Option>& options) {
  return "usage: vximgio configure [FORMAT|all] [--settings FILE]\n"
         "\n"
         "Opens the export settings dialog in the terminal for one format (by its extension, as\n"
         "`vximgio formats` lists them) or for all of them (the default) and keeps what you\n"
         "confirm in the settings file, which is made when missing. Keys: Tab/Shift-Tab move,\n"
         "Space toggles, arrows change lists and sliders, Enter is OK, Escape cancels,\n"
         "Ctrl-PageUp/PageDown or Alt+letter switch pages.\n" +
         OptionsHelp(options);
}

// Printing or resetting stored settings and describing the module keys are separate uses, hence
// two synopses. The seven blanks before the second match the width of "usage: " and line the two
// up.
std::string SettingsHelpText(const std::vector<Option>& options) {
  return "usage: vximgio settings [--reset [FORMAT|all]] [--settings FILE]\n"
         "       vximgio settings --describe | --markdown | --man\n"
         "\n"
         "Prints the stored export settings of each format. --reset restores the defaults\n"
         "of one format, or of all, in the settings file; a settings file that is damaged\n"
         "is moved aside (as FILE.damaged-YYYYmmdd-HHMMSS) for a fresh one. --describe lists\n"
         "the keys that `convert --set` takes for each format, as the modules describe them.\n" +
         OptionsHelp(options);
}

// One text serves register and unregister, and with no option table --repair is described by hand.
// The two library names are fixed text too, while the shipped list itself is kShipped in
// host_session.cpp, which the build extends through VX_BUILT_MODULES; a change there needs one
// here.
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

// Describes the output without opening a session, so this text can be shown even when the registry
// cannot be read.
std::string VersionHelp() {
  return "usage: vximgio version | vximgio --version\n"
         "\n"
         "Prints the version of the command and the paths of the modules it works with: the\n"
         "registered ones, and beside them this command's own when those are another copy's\n"
         "(or are gone), or this command's with why they are not registered.\n";
}

// The options sit between two stretches of prose. The newline that opens the last literal makes
// the blank line before the exit statuses, which counts on OptionsHelp ending its own last line.
std::string ViewHelp(const std::vector<Option>& options) {
  return "usage: vximgio view [--format symbols|sixel|kitty] [--size COLSxROWS] [--] FILE...\n"
         "\n"
         "Draws each image in the terminal, one after another: turned upright as its EXIF\n"
         "orientation says, fitted to the terminal's size with its aspect kept, and over a\n"
         "checkerboard where it is transparent, with a caption line of its name, format and\n"
         "size. By default it draws with Unicode half and quarter blocks, in true colour when\n"
         "COLORTERM is truecolor or 24bit, in 256 colours when TERM names them, else in 16;\n"
         "--format sixel or kitty draws with those graphics protocols instead. Into a pipe or a\n"
         "file it writes nothing unless --format is given, and exits with 2.\n"
         "\n"
         "options:\n" +
         OptionsHelp(options) +
         "\n"
         "Exit status: 0 when every image was drawn, 1 when any failed, 2 for a usage error\n"
         "(standard output no terminal and no --format among them).\n";
}

}  // namespace cli
