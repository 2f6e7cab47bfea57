// vximgio view: each picture drawn in the terminal, upright and fitted to it, with a caption
// line that names it.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "core/metadata/orientation.h"
#include "tools/chafa_painter.h"
#include "tools/commands.h"
#include "tools/file_metadata.h"
#include "tools/help_text.h"
#include "tools/host_session.h"
#include "tools/image_opener.h"
#include "tools/report.h"
#include "tools/terminal_screen.h"
#include "tools/text_escape.h"
#include "tools/upright_picture.h"

namespace cli {

namespace {

// The caption line and the line the cursor is left on stay free.
constexpr int kRowsBesidePicture = 2;

// The import interface counts the buffer in a signed 32-bit size.
constexpr uint64_t kMaxImportBytes = 0x7FFFFFFF;

// An empty member means the option was not given, which RunView must tell apart from a chosen
// value.
struct ViewOptions {
  std::optional<DrawFormat> format;
  std::optional<TerminalScreen> size;  // --size, in cells
};

// The taker keeps a reference to format, so the options must outlive the table built from them. It
// answers an empty text when it took the value, else the complaint.
OptionTaker StoreFormat(std::optional<DrawFormat>& format) {
  return [&format](const std::string& value) -> std::string {
    if (value == "symbols") {
      format = DrawFormat::Symbols;
    } else if (value == "sixel") {
      format = DrawFormat::Sixel;
    } else if (value == "kitty") {
      format = DrawFormat::Kitty;
    } else {
      return "'" + value + "' is none of symbols, sixel, kitty";
    }
    return {};
  };
}

OptionTaker StoreCellSize(std::optional<TerminalScreen>& size) {
  return [&size](const std::string& value) -> std::string {
    // Parsed into a local first, because ParseCellSize may set the columns and then refuse the
    // rows, as for 80x0; size stays as it was in that case.
    TerminalScreen screen;
    if (!ParseCellSize(value, screen.columns, screen.rows))
      return "'" + value + "' is not COLUMNSxROWS (such as 80x24; at most " +
             std::to_string(kMostColumns) + "x" + std::to_string(kMostRows) + ")";
    size = screen;
    return {};
  };
}

std::vector<Option> ViewOptionTable(ViewOptions& options) {
  return {
      {nullptr, "--format", "FORMAT",
       "symbols (Unicode blocks), sixel or kitty; needed when standard output is no terminal",
       StoreFormat(options.format)},
      {nullptr, "--size", "COLSxROWS",
       "the cells to fit each picture and its caption into (default: the terminal's size; "
       "with no terminal, COLUMNS and LINES, else 80x24)",
       StoreCellSize(options.size)},
  };
}

// What the caption says, cut to the width of the screen.
std::string Caption(const std::string& file, const OpenedImage& opened, LONG width, LONG height,
                    LONG orientation, const std::vector<Format>& formats, int columns) {
  // The size shown is the stored one, before turning. With no known format the file's extension
  // stands in for its name.
  std::string text = ShownText(file) + ": " +
                     (opened.format != nullptr ? opened.format->name : ExtensionOf(file)) + ", " +
                     std::to_string(width) + " x " + std::to_string(height);
  if (orientation != 1)
    text += ", turned upright (orientation " + std::to_string(orientation) + ")";
  const std::string how = HowItWasRead(opened, formats, file);
  if (!how.empty()) text += "; " + how;
  // Shown text is UTF-8; count characters, not bytes.
  size_t characters = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted. With 80 columns, the text
  // is cut at the first byte of the 81st character, so no character is split and the caption stays
  // valid UTF-8.
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (++characters > static_cast<size_t>(columns)) {
      text.resize(i);
      break;
    }
  }
  return text;
}

// The size, alpha and orientation of an open picture; false with the cause when its size
// cannot be read.
bool AskPicture(IZUZavezImport* image, PictureRequest& request, std::string& cause) {
  // The request starts at 0 x 0, so dimensions that are left unset are caught by the test below.
  image->GetDimensions(&request.width, &request.height);
  LONG alphaBits = 0;
  image->GetAlphaDeep(&alphaBits);
  request.alpha = alphaBits > 0;
  request.orientation = AskFileMetadata(image, false).orientation;
  const std::string size = std::to_string(request.width) + " x " + std::to_string(request.height);
  if (request.width <= 0 || request.height <= 0) {
    cause = "the header gives the size " + size;
    return false;
  }
  // Four bytes a pixel must fit the signed 32-bit size, which allows 536870911 pixels: 23170 x
  // 23170 passes and 23171 x 23171 does not. The factors are widened first so that the product
  // cannot overflow, and they are known to be positive by now.
  if (static_cast<uint64_t>(request.width) * static_cast<uint64_t>(request.height) >
      kMaxImportBytes / 4) {
    cause = "the picture is " + size + ", more than the importers' 2 GiB of pixels";
    return false;
  }
  return true;
}

// Draws files one after another with the same painter and screen. It keeps a reference to the
// session, which must outlive it.
class Viewer {
 public:
  Viewer(const Session& session, DrawFormat format, const TerminalScreen& screen)
      : session_(session),
        screen_(screen),
        painter_(format, ColourDepthFor(std::getenv("COLORTERM"), std::getenv("TERM")), screen) {}

  // Draws one file and its caption; false with the reason on failure.
  bool Show(const std::string& file, std::string& failure);
  // The errno of a failed write to standard output, 0 while none failed.
  int WriteFailed() const { return writeFailed_; }

 private:
  // Set only by a failed write, never by an unreadable file, and not cleared again; this is how
  // RunView tells a lost output from a bad picture.
  int writeFailed_ = 0;
  const Session& session_;
  TerminalScreen screen_;
  ChafaPainter painter_;
};

bool Viewer::Show(const std::string& file, std::string& failure) {
  const OpenedImage opened = OpenImage(session_.queries, session_.formats, file, nullptr);
  if (!opened.image) {
    failure = ShownText(file) + ": cannot open: " + LikelyCause(Step::Open, opened.hr, file);
    return false;
  }
  PictureRequest request;
  // failure first receives the bare cause, then gets the file's name put before it.
  if (!AskPicture(opened.image.Get(), request, failure)) {
    failure = ShownText(file) + ": cannot read: " + failure;
    return false;
  }
  // The fit needs the picture as it will be seen: 4000 x 3000 stored on its side is fitted as 3000
  // x 4000. The request keeps the stored size, which the import needs.
  const bool turned = vx::OrientationSwapsAxes(request.orientation);
  // Two rows are kept back, so 24 rows leave 22 for the picture; a screen of one or two rows still
  // gives it one.
  const CellFit fit =
      painter_.Fit(turned ? request.height : request.width, turned ? request.width : request.height,
                   screen_.columns, std::max(1, screen_.rows - kRowsBesidePicture));
  request.columns = fit.columns;
  request.rows = fit.rows;
  request.drawnWidth = fit.pixelWidth;
  request.drawnHeight = fit.pixelHeight;
  UprightPicture picture;
  if (const HRESULT hr = ReadUprightPicture(opened.image.Get(), request, picture); FAILED(hr)) {
    failure = ShownText(file) + ": cannot read: " + LikelyCause(Step::Read, hr, file);
    return false;
  }
  // Picture and caption are built in full before anything is written, so a file that fails earlier
  // leaves no partial drawing on the output.
  const std::string drawn = painter_.Paint(picture, fit) +
                            Caption(file, opened, request.width, request.height,
                                    request.orientation, session_.formats, screen_.columns) +
                            "\n";
  // The flush makes a write error show up here, with the file it belongs to, and puts each picture
  // on the screen before the next one is read.
  if (std::fwrite(drawn.data(), 1, drawn.size(), stdout) != drawn.size() ||
      std::fflush(stdout) != 0) {
    writeFailed_ = errno;
    failure = std::string("cannot write to standard output: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

// Settles the options and the screen first, so that a usage error is reported before a session is
// opened, then shows the files in the order given.
int RunView(const Args& args) {
  ViewOptions options;
  const std::vector<Option> table = ViewOptionTable(options);
  CommandLine line;
  if (auto done = ReadCommandLine(
          "view", table, args, [&] { return ViewHelp(table); }, line))
    return *done;
  if (line.operands.empty()) return UsageError("view", "no files");
  std::optional<TerminalScreen> screen = AskTerminalScreen(STDOUT_FILENO);
  // Asked separately because a terminal may give no size: screen is then empty although standard
  // output is a terminal.
  const bool terminal = ::isatty(STDOUT_FILENO) != 0;
  if (!terminal && !options.format)
    return UsageError("view",
                      "standard output is no terminal; --format symbols, sixel or kitty writes "
                      "the picture's escape sequences all the same");
  // A terminal without a size gets the plain 80 x 24; COLUMNS and LINES are consulted only when
  // standard output is no terminal.
  if (!screen) screen = terminal ? TerminalScreen{} : ScreenWithoutTerminal();
  // Only the cell counts are replaced. The pixel size of a cell stays as the terminal gave it, so
  // the picture keeps its proportions.
  if (options.size) {
    screen->columns = options.size->columns;
    screen->rows = options.size->rows;
  }
  Session session;
  if (!OpenSession(session)) return kExitFailed;
  Viewer viewer(session, options.format.value_or(DrawFormat::Symbols), *screen);
  Reporter reporter(line.operands.size(), false, false);
  for (const std::string& file : line.operands) {
    std::string failure;
    bool shown = false;
    try {
      // Caught for each file, so one picture too large for memory is reported as failed and the
      // next ones are still tried.
      shown = viewer.Show(file, failure);
    } catch (const std::bad_alloc&) {
      failure = ShownText(file) + ": cannot read: out of memory";
    }
    // A reader that went away (`| head`) ends the run quietly, as it ends a batch.
    if (viewer.WriteFailed() == EPIPE) return 128 + SIGPIPE;
    if (!shown) reporter.Error(failure);
    reporter.Count(shown ? Result::Converted : Result::Failed);
    // Any other write error would meet the remaining files too, so the run stops; this file is
    // already counted as failed, which makes the exit code a failure.
    if (viewer.WriteFailed() != 0) break;
  }
  return reporter.AnyFailed() ? kExitFailed : kExitOk;
}

}  // namespace cli
