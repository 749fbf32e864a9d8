// SPDX-License-Identifier: MIT
#include "html_handler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace korvel::ui {
namespace {

using Group = QHash<QString, QString>;
using KeyFile = QHash<QString, Group>;

// Reads a desktop-entry style file: "[group]" lines, "key=value" lines,
// comments and blank lines.  Keys keep their case; later duplicates lose.
KeyFile ReadKeyFile(const QString& path) {
  // A file that cannot be opened gives an empty KeyFile, so a missing mimeapps.list or cache file
  // adds nothing to the search.
  KeyFile groups;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return groups;
  QString group;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      // "[Desktop Entry]" gives the group "Desktop Entry". Key lines before the first group header
      // are skipped below.
      group = line.mid(1, line.size() - 2);
      continue;
    }
    const qsizetype equals = line.indexOf(u'=');
    // indexOf gives -1 for a line without '=' and 0 for "=value" with an empty key; both lines are
    // dropped.
    if (equals <= 0 || group.isEmpty()) continue;
    const QString key = line.left(equals).trimmed();
    Group& entries = groups[group];
    // The first value wins: "Exec=a" then "Exec=b" in one group leaves "a".
    if (!entries.contains(key)) entries.insert(key, line.mid(equals + 1).trimmed());
  }
  return groups;
}

QStringList SplitList(const QString& value) {
  // "a.desktop;;b.desktop;" gives ["a.desktop", "b.desktop"]. Items that held only blanks trim to
  // empty and are removed by the next step.
  QStringList items = value.split(u';', Qt::SkipEmptyParts);
  for (QString& item : items) item = item.trimmed();
  items.removeAll(QString());
  return items;
}

QStringList EnvDirs(const char* name, const QStringList& fallback) {
  const QString value = qEnvironmentVariable(name);
  // An unset or empty variable, or one holding only colons, gives the fallback list.
  const QStringList dirs = value.split(u':', Qt::SkipEmptyParts);
  return dirs.isEmpty() ? fallback : dirs;
}

QString EnvDir(const char* name, const QString& fallback) {
  const QString value = qEnvironmentVariable(name);
  return value.isEmpty() ? fallback : value;
}

QStringList ConfigDirs() {
  // The user's own config directory comes first, ahead of the system-wide ones.
  QStringList dirs{EnvDir("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"))};
  dirs += EnvDirs("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
  return dirs;
}

QStringList ApplicationDirs() {
  QStringList dirs{EnvDir("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"))};
  dirs += EnvDirs("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
  // "/usr/share" becomes "/usr/share/applications", and the same holds for the data home.
  for (QString& dir : dirs) dir += QStringLiteral("/applications");
  return dirs;
}

// mimeapps.list files, most important first.
QStringList MimeAppsFiles() {
  QStringList desktops;
  // XDG_CURRENT_DESKTOP "GNOME:Unity" gives "gnome" and "unity". Each directory then yields
  // "gnome-mimeapps.list", "unity-mimeapps.list" and finally "mimeapps.list".
  for (const QString& desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts)) {
    desktops << desktop.toLower();
  }
  QStringList files;
  // Every config directory comes before every applications directory.
  for (const QStringList& dirs : {ConfigDirs(), ApplicationDirs()}) {
    for (const QString& dir : dirs) {
      for (const QString& desktop : desktops) files << dir + u'/' + desktop + QStringLiteral("-mimeapps.list");
      files << dir + QStringLiteral("/mimeapps.list");
    }
  }
  return files;
}

// The file of the desktop entry `id`: "a-b.desktop" lies at "a-b.desktop" or
// "a/b.desktop" below an applications directory.
QString FindDesktopFile(const QString& id) {
  for (const QString& dir : ApplicationDirs()) {
    QString relative = id;
    // "org-foo-bar.desktop" is tried as "org-foo-bar.desktop", then "org/foo-bar.desktop", then
    // "org/foo/bar.desktop", turning dashes into slashes from the left. The whole walk runs in
    // each directory before the next one is tried.
    while (true) {
      const QString path = dir + u'/' + relative;
      if (QFileInfo(path).isFile()) return path;
      const qsizetype dash = relative.indexOf(u'-');
      if (dash < 0) break;
      relative[dash] = u'/';
    }
  }
  return {};
}

// The desktop entry ids registered for `mime_type`, in order of preference.
QStringList CandidateEntries(const QString& mime_type) {
  QStringList defaults;
  QStringList added;
  QStringList removed;
  // `removed` grows as files are read, so a removal only drops additions from later, lower-ranked
  // files. An addition in a higher-ranked file survives a removal below it, and defaults are never
  // filtered.
  for (const QString& file : MimeAppsFiles()) {
    const KeyFile groups = ReadKeyFile(file);
    defaults += SplitList(groups.value(QStringLiteral("Default Applications")).value(mime_type));
    for (const QString& id : SplitList(groups.value(QStringLiteral("Added Associations")).value(mime_type))) {
      if (!removed.contains(id)) added << id;
    }
    removed += SplitList(groups.value(QStringLiteral("Removed Associations")).value(mime_type));
  }
  QStringList cached;
  // Cache entries are checked against every removal gathered from all the mimeapps.list files.
  for (const QString& dir : ApplicationDirs()) {
    const KeyFile cache = ReadKeyFile(dir + QStringLiteral("/mimeinfo.cache"));
    for (const QString& id : SplitList(cache.value(QStringLiteral("MIME Cache")).value(mime_type))) {
      if (!removed.contains(id)) cached << id;
    }
  }
  QStringList all = defaults + added + cached;
  // removeDuplicates keeps the first occurrence. An id that is both a default and cached therefore
  // keeps its place among the defaults.
  all.removeDuplicates();
  return all;
}

QString ResolveProgram(const QString& program) {
  // A name containing a slash is taken as a path and must be an executable regular file. Any other
  // name is looked up on PATH.
  if (program.contains(u'/')) {
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
  }
  return QStandardPaths::findExecutable(program);
}

std::optional<ProgramCall> CallFromEntry(const QString& path, const QString& target) {
  const Group entry = ReadKeyFile(path).value(QStringLiteral("Desktop Entry"));
  // Only the exact value "true" hides an entry.
  if (entry.value(QStringLiteral("Hidden")) == QStringLiteral("true")) return std::nullopt;
  const QString try_exec = UnescapeDesktopValue(entry.value(QStringLiteral("TryExec")));
  // An empty TryExec means no test. A non-empty one whose program cannot be resolved rejects the
  // entry.
  if (!try_exec.isEmpty() && ResolveProgram(try_exec).isEmpty()) return std::nullopt;
  const DesktopEntryFacts facts{UnescapeDesktopValue(entry.value(QStringLiteral("Name"))),
                                UnescapeDesktopValue(entry.value(QStringLiteral("Icon"))), path};
  std::optional<QStringList> words =
      ExpandExecLine(UnescapeDesktopValue(entry.value(QStringLiteral("Exec"))), target, facts);
  // The first word is the program. The rest, which already hold the target, become the arguments.
  if (!words || words->isEmpty()) return std::nullopt;
  const QString program = ResolveProgram(words->takeFirst());
  if (program.isEmpty()) return std::nullopt;
  return ProgramCall{program, *words};
}

}  // namespace

QString UnescapeDesktopValue(const QString& value) {
  QString result;
  result.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    // A backslash that is the last character is kept as it is.
    if (c != u'\\' || i + 1 == value.size()) {
      result += c;
      continue;
    }
    const QChar next = value[++i];
    switch (next.unicode()) {
      case u's': result += u' '; break;
      case u'n': result += u'\n'; break;
      case u't': result += u'\t'; break;
      case u'r': result += u'\r'; break;
      case u'\\': result += u'\\'; break;
      // Any other escape keeps both characters, so "\q" stays "\q".
      default: result += c; result += next; break;
    }
  }
  return result;
}

std::optional<QStringList> ExpandExecLine(const QString& exec, const QString& target,
                                          const DesktopEntryFacts& facts) {
  QStringList words;
  QString word;
  // This flag is needed because an empty quoted word "" must still yield an empty argument. Blanks
  // alone yield nothing.
  bool in_word = false;     // a word has begun, possibly an empty quoted one
  bool target_given = false;
  const auto end_word = [&] {
    if (in_word) words << word;
    word.clear();
    in_word = false;
  };

  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (c == u' ' || c == u'\t' || c == u'\n') {
      // end_word pushes only a begun word, so a run of blanks such as "a   b" still gives two
      // words.
      end_word();
    } else if (c == u'"') {
      // A quoted part joins the text around it: ab"c d"e is one word, "abc de".
      in_word = true;
      for (++i;; ++i) {
        if (i >= exec.size()) return std::nullopt;  // unterminated quote
        const QChar q = exec[i];
        if (q == u'"') break;
        if (q == u'%') return std::nullopt;  // field codes are not allowed in quotes
        // Only '"', '`', '$' and '\' can be escaped. For "a\b" the backslash and the b are both
        // kept.
        if (q == u'\\' && i + 1 < exec.size() && QStringView(u"\"`$\\").contains(exec[i + 1])) {
          word += exec[++i];
        } else {
          word += q;
        }
      }
    } else if (c == u'%') {
      // A lone '%' at the end of the line rejects the whole line.
      if (i + 1 >= exec.size()) return std::nullopt;
      const QChar code = exec[++i];
      switch (code.unicode()) {
        case u'u': case u'U': case u'f': case u'F':
          // The target joins any text around it: "--url=%u" gives "--url=" followed by the target.
          // Setting target_given stops the target being appended again at the end.
          word += target;
          in_word = true;
          target_given = true;
          break;
        case u'i':
          // The current word ends first, so "x%i" gives three words: "x", "--icon" and the icon.
          // No words are added when the icon is empty.
          end_word();
          if (!facts.icon.isEmpty()) words << QStringLiteral("--icon") << facts.icon;
          break;
        case u'c': word += facts.name; in_word = true; break;
        case u'k': word += facts.path; in_word = true; break;
        case u'%': word += u'%'; in_word = true; break;
        // These codes give nothing and do not end the word: "a%db" is the single word "ab".
        case u'd': case u'D': case u'n': case u'N': case u'v': case u'm': break;
        default: return std::nullopt;
      }
    } else {
      word += c;
      in_word = true;
    }
  }
  end_word();
  // A line of only blanks, or of codes that give nothing, is rejected even though a target exists.
  if (words.isEmpty()) return std::nullopt;
  // "browser --new-window" with a target gives ["browser", "--new-window", target].
  if (!target_given) words << target;
  return words;
}

std::optional<ProgramCall> FindHtmlHandler(const QString& target) {
  const QMimeType type =
      QMimeDatabase().mimeTypeForFile(QStringLiteral("page.htm"), QMimeDatabase::MatchExtension);
  // When the database does not know ".htm", or gives only its default type, the search falls back
  // to "text/html".
  const QString mime_type = !type.isValid() || type.isDefault() ? QStringLiteral("text/html") : type.name();
  for (const QString& id : CandidateEntries(mime_type)) {
    const QString path = FindDesktopFile(id);
    // A candidate whose desktop file is not installed, or whose entry is unusable, is skipped. The
    // first usable one is returned.
    if (path.isEmpty()) continue;
    if (std::optional<ProgramCall> call = CallFromEntry(path, target)) return call;
  }
  return std::nullopt;
}

}  // namespace korvel::ui
