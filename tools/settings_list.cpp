/*
 * Collects what each export format's exporter says about its settings and renders it as plain
 * text, a Markdown table or troff source. The work has two stages: DescribeFormats creates the
 * exporters and gathers their tables, and the three renderers then work on that result alone. The
 * gathered entries point at the session's formats, so the session must outlive them. Every
 * renderer also gives a format without a description a line of its own, so it does not vanish from
 * the list.
 */
#include "tools/settings_list.h"

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"

namespace cli {

namespace {

// The help text starts at this column, both on an entry's first line and on its continuation
// lines. Columns are counted in bytes.
constexpr size_t kKeyColumn = 26;
constexpr size_t kLineWidth = 88;

// "MIN-MAX", "on|off", "NAME|NAME": what follows KEY= in the lists.
std::string ValueWords(const SettingEntry& e, const std::string& range) {
  // The range argument is the separator between the limits: "-" gives 0-100 and the man page's
  // ".." gives 0..100. Whatever is neither a switch nor a number is treated as a list of choices.
  if (e.kind == VXT_SETTING_SWITCH) return "on|off";
  if (e.kind == VXT_SETTING_NUMBER)
    return std::to_string(e.minimum) + range + std::to_string(e.maximum);
  std::string words;
  for (const SettingChoiceName& c : e.choices) words += (words.empty() ? "" : "|") + c.name;
  return words;
}

// The default a person gets from the command, and the exporter's own where it differs.
std::string DefaultWords(const SettingEntry& e, const std::string& quote) {
  // The quote is a backtick for Markdown and empty elsewhere. When both defaults agree, only one
  // is shown.
  std::string text = quote + SettingTable::Shown(e, e.hostDefault) + quote;
  if (e.hostDefault != e.defaultValue)
    text +=
        "; " + quote + SettingTable::Shown(e, e.defaultValue) + quote + " for hosts that never ask";
  return text;
}

std::string Heading(const Format& f) { return f.key() + " (" + f.name + ")"; }

// Changes ASCII letters only and does not depend on the locale; text that starts with anything
// else stays as it is.
std::string Capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  return text;
}

// Text as troff shows it: backslashes and hyphens escaped, nothing read as a request.
std::string Troff(const std::string& text) {
  std::string out;
  // Escaping in a single pass keeps the added backslashes from being escaped again: "-5" becomes
  // "\-5".
  for (const char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  // A dot or apostrophe at the start of a line would make troff read it as a request; the
  // zero-width \& in front prevents that.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

// A bare bar would end the table cell, so it is escaped.
std::string Markdown(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
  return out;
}

// Choices are separated by commas here, not by the bars of ValueWords, which would split the table
// cell.
std::string MarkdownValues(const SettingEntry& e) {
  if (e.kind == VXT_SETTING_NUMBER) return ValueWords(e, "-");
  if (e.kind == VXT_SETTING_SWITCH) return "`on`, `off`";
  std::string words;
  for (const SettingChoiceName& c : e.choices)
    words += (words.empty() ? "`" : ", `") + Markdown(c.name) + "`";
  return words;
}

// The words of text in lines that start at the key column and end by the line width.
std::string Wrapped(const std::string& text) {
  // The caller has already brought the first line to the key column, so only continuation lines
  // are indented here.
  std::string out;
  size_t column = kKeyColumn;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    // From column 80 a 7-letter word ends at 88 and still fits, while one of 8 letters moves down.
    // A line's first word is never moved, so an overlong word runs past the width instead of
    // causing an endless series of breaks.
    if (column > kKeyColumn && column + 1 + word.size() > kLineWidth) {
      out += "\n" + std::string(kKeyColumn, ' ');
      column = kKeyColumn;
    } else if (column > kKeyColumn) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    start = end + 1;
  }
  return out + "\n";
}

std::string TextLine(const SettingEntry& e) {
  std::string line = "  " + e.key + "=" + ValueWords(e, "-");
  const std::string help = e.help + " (default " + DefaultWords(e, "") + ")";
  // At least two spaces must separate key and help: 24 characters still fit before column 26,
  // while with 25 the help starts on the next line.
  if (line.size() + 2 > kKeyColumn) {
    line += "\n";
    line += std::string(kKeyColumn, ' ');
  } else {
    line.resize(kKeyColumn, ' ');
  }
  return line + Wrapped(help);
}

}  // namespace

// No storage is passed, so the saved settings have no influence on the description. A failure
// gives a default-constructed table and no message. The format must have an export index, which
// DescribeFormats checks first.
SettingTable DescribeFormat(const Session& session, const Format& format) {
  comrt::Bstr name(u"settings");
  comrt::ComPtr<IZUZavezExport> exporter;
  if (FAILED(session.queries.exporter->GetExportObject(name.Get(), format.exportIndex, nullptr,
                                                       exporter.Put())))
    return SettingTable();
  return SettingTable::Of(exporter.Get());
}

std::vector<FormatSettings> DescribeFormats(const Session& session) {
  std::vector<FormatSettings> formats;
  // The loop must go by reference, since the address of f is kept in the result.
  for (const Format& f : session.formats) {
    if (f.exportIndex >= 0) formats.push_back({&f, DescribeFormat(session, f)});
  }
  return formats;
}

std::string SettingsText(const std::vector<FormatSettings>& formats) {
  std::string text;
  for (const FormatSettings& f : formats) {
    text += Heading(*f.format) + "\n";
    if (!f.table.described()) text += "  (its exporter describes no settings)\n";
    for (const SettingEntry& e : f.table.entries()) text += TextLine(e);
  }
  return text;
}

std::string SettingsMarkdown(const std::vector<FormatSettings>& formats) {
  std::string text =
      "| format | key | values | default | what it sets |\n"
      "|---|---|---|---|---|\n";
  for (const FormatSettings& f : formats) {
    // The format is repeated in every row, because each row of the table has to make sense alone.
    const std::string format = "`" + Markdown(f.format->key()) + "`";
    if (!f.table.described()) text += "| " + format + " | | | | (no settings described) |\n";
    for (const SettingEntry& e : f.table.entries()) {
      text += "| " + format + " | `" + Markdown(e.key) + "` | " + MarkdownValues(e) + " | " +
              DefaultWords(e, "`") + " | " + Markdown(e.help) + " |\n";
    }
  }
  return text;
}

std::string SettingsMan(const std::vector<FormatSettings>& formats) {
  std::string text;
  for (const FormatSettings& f : formats) {
    text += ".SS " + Troff(Heading(*f.format)) + "\n";
    if (!f.table.described()) text += "Its exporter describes no settings.\n";
    for (const SettingEntry& e : f.table.entries()) {
      // .BR alternates bold and roman, so the key is bold and "=VALUES" is roman; the space
      // between them only separates the arguments and is not printed.
      text += ".TP\n.BR " + Troff(e.key) + " =" + Troff(ValueWords(e, "..")) + "\n" +
              Troff(Capitalised(e.help)) + " (default " + Troff(DefaultWords(e, "")) + ").\n";
    }
  }
  return text;
}

std::string OutputFormatsMan(const Session& session) {
  std::vector<std::string> keys;
  for (const Format& f : session.formats) {
    if (f.exportIndex >= 0) keys.push_back(Troff(f.key()));
  }
  std::string text = ".BR";
  // Separators are quoted so their spaces stay within one argument and the bold and roman turns
  // line up. Three keys a, b and c give: .BR a ", " b " or " c .
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) text += i + 1 == keys.size() ? " \" or \"" : " \", \"";
    text += " " + keys[i];
  }
  return text + " .\n";
}

std::string SettingTakes(const Format& format, const SettingEntry& entry) {
  return format.key() + " " + entry.key + " takes " + SettingTable::Takes(entry) + " (default " +
         DefaultWords(entry, "") + ")";
}

}  // namespace cli
