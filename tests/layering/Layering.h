#pragma once
// The table of allowed layers that every `#include "dir/..."` under src/ must
// keep (ARCHITECTURE.md draws the same table), and the checker over it.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace Quillon::Testing::Layering {

// A folder of src/ and its layer: a file may include its own folder and any
// folder of the same or a lower layer. A subfolder belongs to its top folder,
// except model/contracts, which sits below the rest of model/ and analysis/
// (the declarations, the type system and the flow analysis call each other,
// and share only the contracts beneath them), and server/protocol, the plain
// records the server writes, which sits beside the features that fill them.
struct Folder {
  std::string_view Name;
  int Layer;
};

inline constexpr std::array<Folder, 15> kFolders{{
    {"platform", 0},
    {"text", 1},
    {"syntax", 2},
    {"parser", 3},
    {"phpdoc", 4},
    {"model/contracts", 5},
    {"model", 6},
    {"analysis", 6},
    {"pcre", 7},
    {"features", 7},
    {"server/protocol", 7},
    {"frameworks", 8},
    {"rerank", 8},
    {"server", 9},
    // The generic protocol layer: outside the ladder, see kFrame* below.
    {"frame", -1},
}};

// The frame knows nothing of PHP: it includes only these, and only these
// include it.
inline constexpr std::array<std::string_view, 3> kFrameIncludes{"platform", "text", "frame"};
inline constexpr std::array<std::string_view, 5> kFrameIncluders{"frame", "features", "frameworks", "server/protocol",
                                                                  "server"};

// The includes that break the table on purpose, each with its reason.
struct Exception {
  std::string_view From;  // the including file, relative to src/
  std::string_view To;    // the included file as the include names it
  std::string_view Reason;
};

inline constexpr std::array<Exception, 0> kExceptions{};

// The folder of the table that a path relative to src/ belongs to; none for a
// file at the top of src/ or a folder the table does not know.
inline std::optional<Folder> FolderOf(std::string_view path) {
  if (path.starts_with("model/contracts/")) return Folder{"model/contracts", 5};
  if (path.starts_with("server/protocol/")) return Folder{"server/protocol", 7};
  size_t slash = path.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view top = path.substr(0, slash);
  for (const Folder& f : kFolders)
    if (f.Name == top) return f;
  return std::nullopt;
}

template <size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether the table lets the file `from` include `to` (both relative to src/).
inline bool Allowed(std::string_view from, std::string_view to) {
  std::optional<Folder> a = FolderOf(from), b = FolderOf(to);
  if (from.find('/') == std::string_view::npos) return b.has_value();  // main.cpp sits on top of everything
  if (!a || !b) return false;
  if (a->Name == b->Name) return true;
  if (a->Name == "frame") return Contains(kFrameIncludes, b->Name);
  if (b->Name == "frame") return Contains(kFrameIncluders, a->Name);
  return b->Layer <= a->Layer;
}

inline bool Excepted(std::string_view from, std::string_view to) {
  return std::any_of(kExceptions.begin(), kExceptions.end(),
                     [&](const Exception& e) { return e.From == from && e.To == to; });
}

}  // namespace Quillon::Testing::Layering
