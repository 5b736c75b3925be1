#pragma once
// PHP's reflection of WordPress's class-likes: a script that maps every
// class name of the corpus to its file, then requires each file in a php
// process of its own (several at once, ABSPATH defined, an autoloader over the
// map) and lets a report of the caller's describe what loaded. Each child
// prints "LOADED <file>" or "SKIP <file>" before its report.
#include <string>
#include <string_view>

namespace Quillon::Testing {

// `report` is PHP code run in the child after the file loaded; it appends to
// $out and sees $map (lower-case name => file) and $file.
inline std::string WordPressReflectionScript(std::string_view report) {
  static constexpr std::string_view head = R"PHP(<?php
$files = file($argv[1], FILE_IGNORE_NEW_LINES);
$map = [];
foreach ($files as $f) {
  $toks = array_values(array_filter(token_get_all(file_get_contents($f)), function ($t) {
    return !is_array($t) || !in_array($t[0], [T_WHITESPACE, T_COMMENT, T_DOC_COMMENT], true);
  }));
  $ns = '';
  for ($i = 0; $i < count($toks); $i++) {
    $t = $toks[$i];
    if (!is_array($t)) continue;
    if ($t[0] === T_NAMESPACE && is_array($toks[$i + 1] ?? null)) $ns = $toks[$i + 1][1] . '\\';
    if (in_array($t[0], [T_CLASS, T_INTERFACE, T_TRAIT, T_ENUM], true) && is_array($toks[$i + 1] ?? null) && $toks[$i + 1][0] === T_STRING) {
      $prev = $toks[$i - 1] ?? null;
      if (is_array($prev) && ($prev[0] === T_NEW || $prev[0] === T_DOUBLE_COLON)) continue;
      $name = strtolower($ns . $toks[$i + 1][1]);
      if (!isset($map[$name])) $map[$name] = $f;
    }
  }
}
$dir = sys_get_temp_dir() . '/quillon-refl-' . getmypid();
@mkdir($dir);
file_put_contents("$dir/map.php", '<?php return ' . var_export($map, true) . ';');
$child = <<<'CHILD'
<?php
define('ABSPATH', '/usr/share/wordpress/');
define('WPINC', 'wp-includes');
error_reporting(0);
set_error_handler(function () { return true; });
$map = require $argv[1];
$file = $argv[2];
spl_autoload_register(function ($c) use ($map) { $k = strtolower($c); if (isset($map[$k])) { try { require_once $map[$k]; } catch (Throwable $e) {} } });
ob_start();
try { require_once $file; } catch (Throwable $e) { ob_end_clean(); echo "SKIP $file\n"; exit; }
ob_end_clean();
$out = "LOADED $file\n";
)PHP";
  static constexpr std::string_view tail = R"PHP(echo $out;
CHILD;
file_put_contents("$dir/child.php", $child);
$php = PHP_BINARY;
$queue = $files; $running = []; $results = [];
while ($queue || $running) {
  while ($queue && count($running) < 6) {
    $f = array_shift($queue);
    $p = proc_open([$php, "$dir/child.php", "$dir/map.php", $f], [1 => ['pipe', 'w'], 2 => ['file', '/dev/null', 'w']], $pipes);
    $running[] = [$p, $pipes[1], $f];
  }
  foreach ($running as $k => [$p, $pipe, $f]) {
    $results[$f] = stream_get_contents($pipe);
    fclose($pipe); proc_close($p);
    unset($running[$k]);
  }
  $running = array_values($running);
}
foreach ($files as $f) echo $results[$f] ?? '';
array_map('unlink', glob("$dir/*")); rmdir($dir);
)PHP";
  return std::string(head) + std::string(report) + std::string(tail);
}

}  // namespace Quillon::Testing
