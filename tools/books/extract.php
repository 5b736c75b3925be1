<?php
// Reads the English PHP manual's DocBook sources and the reflection dump of
// reflect.php, and writes one JSON file per book in the books' own record
// format (the keys of the manual book model), plus sources.json with what
// was read and counted. The C++ book tool turns these into the gzip books.
//
//   php extract.php MANUAL_DIR REFLECTION_JSON OUT_DIR
//
// Everything is sorted and nothing depends on the clock, so a rerun over the
// same inputs writes the same bytes.
declare(strict_types=1);
ini_set('memory_limit', '2G');

if ($argc !== 4) {
    fwrite(STDERR, "usage: php extract.php MANUAL_DIR REFLECTION_JSON OUT_DIR\n");
    exit(2);
}
[, $manualDir, $reflectionFile, $outDir] = $argv;
$manualDir = rtrim(realpath($manualDir) ?: $manualDir, '/');

const BOOKS = ['apache', 'apcu', 'bc', 'brotli', 'bzip2', 'calendar', 'cmark', 'com', 'componere', 'composer',
    'couchbase-v2', 'ctype', 'cubrid', 'curl', 'dba', 'dbase', 'default', 'dio', 'dom', 'ds', 'eio', 'enchant', 'ev',
    'event', 'excimer', 'exif', 'expect', 'fann', 'fdf', 'ffi', 'fileinfo', 'filesystem', 'filter', 'fpm', 'ftp',
    'gearman', 'gender', 'geoip', 'geos', 'gettext', 'gmagick', 'gmp', 'gnupg', 'hash', 'hrtime', 'http', 'ibase',
    'ibm-db2', 'iconv', 'igbinary', 'image', 'imagick', 'imap', 'info', 'inotify', 'interbase', 'intl', 'json', 'ldap',
    'leveldb', 'libevent', 'libxml', 'litespeed', 'lua', 'luasandbox', 'lzf', 'mail', 'mailparse', 'mbstring',
    'mcrypt', 'memcache', 'memcached', 'mhash', 'ming', 'mongodb', 'mqseries', 'mssql', 'mysql-xdevapi', 'mysql',
    'mysqli', 'ncurses', 'network', 'newrelic', 'oauth', 'oci8', 'odbc', 'opcache', 'openal', 'openssl', 'parallel',
    'parle', 'password', 'pcntl', 'pcov', 'pcre', 'pdo-mysql', 'pdo-odbc', 'pdo', 'pgsql', 'phar', 'php-amqp',
    'phpdbg', 'posix', 'ps', 'pspell', 'pthreads', 'quickhash', 'radius', 'random', 'rar', 'readline', 'recode',
    'redis', 'reflection', 'rnp', 'rpminfo', 'rrd', 'runkit7', 'scalar-objects', 'scoutapm', 'seaslog', 'sem',
    'session', 'shmop', 'simdjson', 'simplexml', 'snmp', 'soap', 'sockets', 'sodium', 'solr', 'spl', 'sqlite',
    'sqlite3', 'sqlsrv', 'ssdeep', 'ssh2', 'stats', 'stomp', 'stream', 'svm', 'svn', 'swoole', 'sync', 'taint',
    'tcpwrap', 'tidy', 'tokenizer', 'trader', 'ui', 'uodbc', 'uopz', 'uri', 'url', 'uuid', 'v8js', 'varnish', 'wddx',
    'win32service', 'winbinder', 'wincache', 'wkhtmltox', 'wordpress', 'xattr', 'xdebug', 'xdiff', 'xhprof',
    'xlswriter', 'xml', 'xmldiff', 'xmlreader', 'xmlrpc', 'xmlwriter', 'xpass', 'xsl', 'yac', 'yaconf', 'yaf', 'yaml',
    'yar', 'yaz', 'zend', 'zip', 'zlib', 'zmq', 'zookeeper', 'zstd'];
// The language's core: these manual folders make up the default book.
const DEFAULT_DIRS = ['array', 'classobj', 'datetime', 'dir', 'errorfunc', 'exec', 'funchand', 'math', 'misc',
    'outcontrol', 'strings', 'var'];
// Folders that document no declarations of their own.
const NO_BOOK_DIRS = ['operator', 'var_representation', 'mysqlnd', 'mysqlinfo'];
// Reflection's extension names (lower case) whose book is not named after them.
const EXTENSION_BOOKS = ['core' => 'default', 'standard' => 'default', 'date' => 'default', 'amqp' => 'php-amqp',
    'bcmath' => 'bc', 'bz2' => 'bzip2', 'gd' => 'image', 'sysvmsg' => 'sem', 'sysvsem' => 'sem', 'sysvshm' => 'sem',
    'zend opcache' => 'opcache', 'pdo_pgsql' => 'pdo', 'pdo_sqlite' => 'pdo', 'pdo_dblib' => 'pdo',
    'pdo_firebird' => 'pdo'];
// Books whose records carry no extension name.
const NO_EXTENSION_BOOKS = ['php-amqp', 'wordpress', 'composer'];

// Member attribute flags of the book format.
const A_PROTECTED = 1, A_PRIVATE = 2, A_FINAL = 4, A_ABSTRACT = 8, A_STATIC = 16, A_INTERFACE = 128,
    A_TRAIT = 256, A_ENUM = 512, A_PROPERTY = 2048, A_CONSTANT = 4096, A_READONLY = 8192, A_TENTATIVE = 131072;

function bookOfDir(string $dir): ?string
{
    if (in_array($dir, DEFAULT_DIRS, true)) return 'default';
    if (in_array($dir, NO_BOOK_DIRS, true)) return null;
    $book = str_replace('_', '-', strtolower($dir));
    if (in_array($book, BOOKS, true)) return $book;
    if (str_starts_with($dir, 'pdo_')) return 'pdo';
    return null;
}

function bookOfExtension(string $ext): ?string
{
    $ext = strtolower($ext);
    if (isset(EXTENSION_BOOKS[$ext])) return EXTENSION_BOOKS[$ext];
    $book = str_replace('_', '-', $ext);
    return in_array($book, BOOKS, true) && !in_array($book, ['wordpress', 'composer', 'default'], true) ? $book : null;
}

// ---------------------------------------------------------------- sources

final class Sources
{
    /** @var array<string,string> relative path => sha256 */
    public array $files = [];
    public array $unknownEntities = [];
    public array $missingFileEntities = [];

    public function read(string $path): string
    {
        global $manualDir;
        $text = file_get_contents($path);
        if ($text === false) throw new RuntimeException("cannot read $path");
        $this->files[substr($path, strlen($manualDir) + 1)] = hash('sha256', $text);
        return $text;
    }

    public function digest(): string
    {
        ksort($this->files, SORT_STRING);
        $all = '';
        foreach ($this->files as $path => $hash) $all .= "$path\0$hash\n";
        return hash('sha256', $all);
    }
}
$sources = new Sources();

// ---------------------------------------------------------------- entities

$entities = [];
$entityFiles = glob("$manualDir/entities/*.ent");
sort($entityFiles, SORT_STRING);
foreach ($entityFiles as $file) {
    $text = $sources->read($file);
    preg_match_all('~<entity\s+name="([^"]+)"\s*(?:/>|>(.*?)</entity>)~s', $text, $m, PREG_SET_ORDER);
    foreach ($m as $e) $entities[$e[1]] ??= $e[2] ?? '';
}
$snippets = $sources->read("$manualDir/language-snippets.ent");
preg_match_all('~<!ENTITY\s+(\S+)\s+(["\'])(.*?)\2\s*>~s', $snippets, $m, PREG_SET_ORDER);
foreach ($m as $e) $entities[$e[1]] ??= $e[3];
$entities['null'] ??= '<constant>null</constant>';
$expandedEntities = [];

// A file entity names a file or, with an "entities" part, every file of a
// folder: reference.strings.entities.functions is the folder
// reference/strings/functions. Dots of the name stand for folder separators
// or for dots of a file name (reference.bc.bcmath.number is the file
// reference/bc/bcmath.number.xml), and the book folder's "_" is written "-".
function fileEntityPaths(string $name): ?array
{
    global $manualDir;
    $parts = explode('.', $name);
    if (!in_array($parts[0], ['reference', 'language'], true) || count($parts) < 2) return null;
    $folders = array_unique([$parts[1], str_replace('-', '_', $parts[1])]);
    $at = array_search('entities', array_slice($parts, 2), true);
    if ($at !== false) {
        $middle = array_slice($parts, 2, $at);
        $last = implode('.', array_slice($parts, 3 + $at));
        foreach ($folders as $folder) {
            foreach (underscored(dottedPaths($middle)) as $m) {
                foreach (array_unique([$last, str_replace('-', '_', $last)]) as $l) {
                $dir = "$manualDir/{$parts[0]}/$folder" . ($m !== '' ? "/$m" : '') . ($l !== '' ? "/$l" : '');
                if (is_dir($dir)) {
                    $files = glob("$dir/*.xml");
                    sort($files, SORT_STRING);
                    return $files;
                }
                }
            }
        }
        return null;
    }
    foreach ($folders as $folder) {
        foreach (underscored(dottedPaths(array_slice($parts, 2))) as $m) {
            $file = "$manualDir/{$parts[0]}/$folder" . ($m !== '' ? "/$m" : '') . '.xml';
            if ($m !== '' && is_file($file)) return [$file];
        }
    }
    return null;
}

/** The paths as written, then with "_" for "-" (the manual's build spells file names both ways). */
function underscored(array $paths): array
{
    return array_values(array_unique(array_merge($paths, array_map(fn($p) => str_replace('-', '_', $p), $paths))));
}

/** Every way of joining the parts with "/" or ".". */
function dottedPaths(array $parts): array
{
    if (!$parts) return [''];
    $out = [];
    $n = count($parts);
    for ($mask = 0; $mask < (1 << ($n - 1)); $mask++) {
        $path = $parts[0];
        for ($i = 1; $i < $n; $i++) $path .= (($mask >> ($i - 1)) & 1 ? '.' : '/') . $parts[$i];
        $out[] = $path;
    }
    return $out;
}

/** Replaces entities outside CDATA sections and comments; file entities are collected, not inlined. */
function expandEntities(string $xml, array &$includes, int $depth = 0): string
{
    global $entities, $expandedEntities, $sources;
    $parts = preg_split('~(<!\[CDATA\[.*?\]\]>|<!--.*?-->)~s', $xml, -1, PREG_SPLIT_DELIM_CAPTURE);
    $out = '';
    foreach ($parts as $i => $part) {
        if ($i % 2 === 1) {
            $out .= str_starts_with($part, '<!--') ? '' : $part;
            continue;
        }
        $out .= preg_replace_callback('~&([A-Za-z_][\w.\-]*);~', function (array $m) use (&$includes, $depth) {
            global $entities, $expandedEntities, $sources;
            $name = $m[1];
            if (in_array($name, ['lt', 'gt', 'amp', 'quot', 'apos'], true)) return $m[0];
            if (array_key_exists($name, $entities)) {
                if ($depth > 12) return '';
                if (!isset($expandedEntities[$name])) {
                    $nested = [];
                    $expandedEntities[$name] = expandEntities($entities[$name], $nested, $depth + 1);
                }
                return $expandedEntities[$name];
            }
            $paths = fileEntityPaths($name);
            if ($paths !== null) {
                foreach ($paths as $p) $includes[] = $p;
                return '';
            }
            if (str_starts_with($name, 'reference.') || str_starts_with($name, 'language.')) {
                $sources->missingFileEntities[$name] = true;
                return '';
            }
            $char = html_entity_decode($m[0], ENT_QUOTES | ENT_HTML5, 'UTF-8');
            if ($char !== $m[0]) return htmlspecialchars($char, ENT_XML1 | ENT_QUOTES, 'UTF-8');
            $sources->unknownEntities[$name] = ($sources->unknownEntities[$name] ?? 0) + 1;
            return '';
        }, $part);
    }
    return $out;
}

function loadPage(string $path, array &$includes): ?DOMDocument
{
    global $sources;
    $xml = expandEntities($sources->read($path), $includes);
    $doc = new DOMDocument();
    $doc->preserveWhiteSpace = true;
    $previous = libxml_use_internal_errors(true);
    // LIBXML_NONET: the manual's XML is read with network access off.
    $ok = $doc->loadXML($xml, LIBXML_NONET | LIBXML_NOCDATA | LIBXML_PARSEHUGE | LIBXML_COMPACT);
    libxml_clear_errors();
    libxml_use_internal_errors($previous);
    return $ok ? $doc : null;
}

// ---------------------------------------------------------------- DOM helpers

function children(DOMNode $node, ?string $name = null): array
{
    $out = [];
    foreach ($node->childNodes as $c) {
        if ($c instanceof DOMElement && ($name === null || $c->localName === $name)) $out[] = $c;
    }
    return $out;
}

function child(DOMNode $node, string $name): ?DOMElement
{
    foreach ($node->childNodes as $c) {
        if ($c instanceof DOMElement && $c->localName === $name) return $c;
    }
    return null;
}

/** Descendants by local name, not entering the elements named in $skip. */
function descendants(DOMNode $node, array $names, array $skip = []): array
{
    $out = [];
    foreach ($node->childNodes as $c) {
        if (!$c instanceof DOMElement) continue;
        if (in_array($c->localName, $names, true)) $out[] = $c;
        if (!in_array($c->localName, $skip, true)) array_push($out, ...descendants($c, $names, $skip));
    }
    return $out;
}

function isAncestor(DOMNode $ancestor, DOMNode $node): bool
{
    for ($n = $node->parentNode; $n !== null; $n = $n->parentNode) {
        if ($n === $ancestor) return true;
    }
    return false;
}

function xmlId(DOMElement $e): ?string
{
    $id = $e->getAttributeNS('http://www.w3.org/XML/1998/namespace', 'id');
    return $id !== '' ? $id : null;
}

function plain(DOMNode $node): string
{
    return trim(preg_replace('/\s+/u', ' ', $node->textContent));
}

const BLOCK = ['para', 'simpara', 'note', 'warning', 'caution', 'tip', 'important', 'listitem', 'itemizedlist',
    'orderedlist', 'variablelist', 'varlistentry', 'term', 'formalpara', 'blockquote', 'section', 'partintro',
    'refsect1', 'refsect2', 'simplelist', 'member', 'entry', 'row', 'enumitemdescription'];
const SKIP = ['example', 'informalexample', 'programlisting', 'screen', 'methodsynopsis', 'constructorsynopsis',
    'destructorsynopsis', 'classsynopsis', 'fieldsynopsis', 'enumsynopsis', 'packagesynopsis', 'title',
    'titleabbrev', 'indexterm', 'include', 'mediaobject', 'table', 'informaltable', 'refnamediv', 'segmentedlist',
    'remark', 'info'];
const CODE = ['function', 'methodname', 'classname', 'interfacename', 'exceptionname', 'enumname', 'type',
    'constant', 'literal', 'code', 'varname', 'property', 'parameter', 'filename', 'command', 'option', 'envar',
    'systemitem', 'userinput', 'computeroutput', 'enumidentifier', 'modifier', 'package', 'returnvalue'];

/** Plain text of documentation: blocks become lines, code goes in back-quotes. */
function docText(DOMNode $node, array $skip = SKIP): string
{
    $buffer = '';
    docWalk($node, $buffer, $skip, false);
    $lines = [];
    $bullet = false;
    foreach (explode("\n", $buffer) as $line) {
        $line = trim(preg_replace('/[ \t\r]+/u', ' ', $line));
        if ($line === '') continue;
        // A list item's mark stands alone when the item starts with a paragraph.
        if ($line === '-') {
            $bullet = true;
            continue;
        }
        $lines[] = ($bullet ? '- ' : '') . $line;
        $bullet = false;
    }
    return implode("\n", $lines);
}

function docWalk(DOMNode $node, string &$buffer, array $skip, bool $inCode): void
{
    foreach ($node->childNodes as $c) {
        if ($c instanceof DOMText) {
            $buffer .= str_replace(["\n", "\r", "\t"], ' ', $c->data);
            continue;
        }
        if (!$c instanceof DOMElement) continue;
        $name = $c->localName;
        if (in_array($name, $skip, true)) continue;
        if (!$inCode && in_array($name, CODE, true)) {
            $text = plain($c);
            if ($text === '') continue;
            if ($name === 'function' && !str_ends_with($text, ')')) $text .= '()';
            if ($name === 'methodname' && !str_ends_with($text, ')')) $text .= '()';
            if ($name === 'parameter' && !str_starts_with($text, '$') && !str_starts_with($text, '...')) $text = '$' . $text;
            $buffer .= '`' . str_replace('`', "'", $text) . '`';
            continue;
        }
        $block = in_array($name, BLOCK, true);
        if ($block) $buffer .= "\n";
        if ($name === 'listitem' && $c->parentNode instanceof DOMElement
            && in_array($c->parentNode->localName, ['itemizedlist', 'orderedlist'], true)) {
            $buffer .= '- ';
        }
        docWalk($c, $buffer, $skip, $inCode);
        if ($block) $buffer .= "\n";
    }
}

function typeText(?DOMElement $type): ?string
{
    if ($type === null) return null;
    $inner = children($type, 'type');
    if ($inner) {
        $class = $type->getAttribute('class');
        $sep = $class === 'intersection' ? '&' : '|';
        $parts = [];
        foreach ($inner as $t) {
            $text = typeText($t);
            if (children($t, 'type') && $t->getAttribute('class') === 'intersection' && $sep === '|') $text = "($text)";
            $parts[] = $text;
        }
        return implode($sep, $parts);
    }
    $text = plain($type);
    return $text === '' ? null : $text;
}

function localized(?string $text): ?array
{
    return $text === null || $text === '' ? null : ['en' => $text];
}

// ---------------------------------------------------------------- collected facts

/** lower name => ['book' => ..., 'rec' => record, 'synopsis' => bool] */
$functions = [];
/** lower name => ['book' => ..., 'rec' => record, 'methods' => [lower => record], 'fields' => [name => record]] */
$types = [];
/** name => ['book' => ..., 'rec' => record] */
$constants = [];
/** lower class => [name => text]: class constant descriptions from constant lists */
$classConstantTexts = [];
/** lower name => ['a' => range, 'd' => deprecated] */
$versions = [];
$stats = [];
function bump(string $book, string $what, int $n = 1): void
{
    global $stats;
    $stats[$book][$what] = ($stats[$book][$what] ?? 0) + $n;
}

function ensureType(string $name, string $book): array
{
    global $types;
    $key = strtolower($name);
    if (!isset($types[$key])) {
        $types[$key] = ['book' => $book, 'rec' => ['n' => $name], 'methods' => [], 'fields' => [], 'page' => false];
    }
    return $types[$key];
}

function routineFromSynopsis(DOMElement $syn): array
{
    $rec = ['n' => plain(child($syn, 'methodname') ?? $syn)];
    $attributes = 0;
    $annotations = [];
    foreach (children($syn, 'modifier') as $mod) {
        $text = plain($mod);
        if ($mod->getAttribute('role') === 'attribute') {
            $annotations[] = $text;
            continue;
        }
        $attributes |= match ($text) {
            'protected' => A_PROTECTED, 'private' => A_PRIVATE, 'final' => A_FINAL, 'abstract' => A_ABSTRACT,
            'static' => A_STATIC, default => 0,
        };
    }
    if (($t = typeText(child($syn, 'type'))) !== null) $rec['t'] = $t;
    $params = [];
    foreach (children($syn, 'methodparam') as $mp) {
        $pe = child($mp, 'parameter');
        if ($pe === null) continue;
        $p = ['n' => ltrim(plain($pe), '$&.')];
        if (($t = typeText(child($mp, 'type'))) !== null) $p['t'] = $t;
        if ($pe->getAttribute('role') === 'reference') $p['r'] = true;
        if ($mp->getAttribute('rep') === 'repeat') $p['...'] = true;
        $init = child($mp, 'initializer');
        if ($init !== null) $p['v'] = plain($init);
        elseif ($mp->getAttribute('choice') === 'opt' && !isset($p['...'])) $p['opt'] = true;
        $an = [];
        foreach (children($mp, 'modifier') as $mod) {
            if ($mod->getAttribute('role') === 'attribute') $an[] = plain($mod);
        }
        if ($an) $p['an'] = $an;
        $params[] = $p;
    }
    $rec['p'] = $params;
    if ($attributes) $rec['a'] = $attributes;
    if ($annotations) $rec['an'] = $annotations;
    return $rec;
}

function processRefentry(DOMElement $entry, string $book): void
{
    global $functions, $types;
    $id = xmlId($entry);
    $namediv = child($entry, 'refnamediv');
    if ($namediv === null) return;
    $refnames = array_map('plain', children($namediv, 'refname'));
    $purposeEl = child($namediv, 'refpurpose');
    $purpose = $purposeEl ? docText($purposeEl) : '';
    $sections = [];
    foreach (children($entry, 'refsect1') as $s) $sections[$s->getAttribute('role')] ??= $s;
    $desc = $sections['description'] ?? null;
    $synopses = $desc ? descendants($desc, ['methodsynopsis', 'constructorsynopsis', 'destructorsynopsis'],
        ['example', 'informalexample']) : [];
    // The description's paragraphs after the last synopsis ("Object-oriented
    // style" and the like stand before the synopses they head).
    $descLines = [];
    if ($desc !== null) {
        $last = $synopses ? end($synopses) : null;
        $after = $last === null;
        foreach ($desc->childNodes as $c) {
            if (!$c instanceof DOMElement) continue;
            // A synopsis, or a block that holds one, ends what heads the synopses.
            if ($last !== null && ($c === $last || isAncestor($c, $last))) {
                $after = true;
                continue;
            }
            if (!$after) continue;
            if (in_array($c->localName, ['para', 'simpara', 'note', 'warning', 'caution', 'itemizedlist', 'formalpara'], true)) {
                $t = docText($c);
                if ($t !== '') $descLines[] = $t;
            }
        }
    }
    // Many pages repeat the purpose as the description's first sentence.
    if ($descLines && strcasecmp(rtrim($descLines[0], '.'), rtrim($purpose, '.')) === 0) array_shift($descLines);
    $summary = trim($purpose . ($descLines ? "\n" . implode("\n", $descLines) : ''));
    $paramTexts = [];
    if (isset($sections['parameters'])) {
        foreach (descendants($sections['parameters'], ['varlistentry'], ['example']) as $vle) {
            $item = child($vle, 'listitem');
            foreach (children($vle, 'term') as $term) {
                foreach (descendants($term, ['parameter']) as $pe) {
                    $paramTexts[ltrim(plain($pe), '$&.')] ??= $item ? docText($item) : '';
                }
            }
        }
    }
    $returns = isset($sections['returnvalues']) ? docText($sections['returnvalues']) : '';
    $throws = [];
    if (isset($sections['errors'])) {
        foreach (descendants($sections['errors'], ['para', 'simpara', 'listitem'], ['example']) as $para) {
            foreach (descendants($para, ['exceptionname', 'classname']) as $ex) {
                $n = ltrim(plain($ex), '\\');
                if (preg_match('/(Exception|Error)$/', $n) && !isset($throws[$n])) $throws[$n] = docText($para);
            }
        }
        ksort($throws, SORT_STRING);
    }
    $alias = null;
    if (preg_match('/^Alias (of|for)\b/i', $purpose) && $purposeEl) {
        $target = descendants($purposeEl, ['function', 'methodname']);
        if ($target) $alias = preg_replace('/\(\)$/', '', plain($target[0]));
    }
    if ($alias === null && $desc !== null && !$synopses) {
        $text = plain($desc);
        if (preg_match('/alias of:?\s/i', $text)) {
            $target = descendants($desc, ['function', 'methodname']);
            if ($target) $alias = preg_replace('/\(\)$/', '', plain($target[0]));
        }
    }

    $decorate = function (array $rec) use ($summary, $paramTexts, $returns, $throws, $id): array {
        if ($summary !== '') $rec['d'] = ['en' => $summary];
        foreach ($rec['p'] ?? [] as $i => $p) {
            if (($paramTexts[$p['n']] ?? '') !== '') $rec['p'][$i]['d'] = ['en' => $paramTexts[$p['n']]];
        }
        if ($returns !== '') $rec['r'] = ['en' => $returns];
        if ($throws) {
            $rec['throws'] = [];
            foreach ($throws as $n => $t) $rec['throws'][$n] = localized($t);
        }
        if ($id !== null) $rec['u'] = $id;
        return $rec;
    };

    // A routine with several synopses (the manual's way of writing
    // overloads): the longest carries every parameter; those that the
    // shorter forms leave out are optional.
    $byName = [];
    $forms = [];
    foreach ($synopses as $syn) {
        $rec = routineFromSynopsis($syn);
        $key = strtolower($rec['n']);
        if (!isRemovedForm($syn)) $forms[$key][] = $rec;
        if (!isset($byName[$key])) {
            $byName[$key] = [$syn, $rec, count($rec['p'])];
            continue;
        }
        $shortest = min($byName[$key][2], count($rec['p']));
        if (count($rec['p']) > count($byName[$key][1]['p'])) $byName[$key] = [$syn, $rec, $shortest];
        $byName[$key][2] = $shortest;
    }
    foreach ($byName as $key => [$syn, $rec, $shortest]) {
        // Each position takes the types every form gives it: strtr's second
        // parameter is a string in one form and an array in the other.
        if (count($forms[$key] ?? []) > 1) {
            foreach ($rec['p'] as $i => $p) {
                $rec['p'][$i]['t'] = unionOfTypes(array_map(fn($f) => $f['p'][$i]['t'] ?? null, $forms[$key]));
                if ($rec['p'][$i]['t'] === null) unset($rec['p'][$i]['t']);
            }
            $rec['t'] = unionOfTypes(array_map(fn($f) => $f['t'] ?? null, $forms[$key]));
            if ($rec['t'] === null) unset($rec['t']);
        }
        foreach ($rec['p'] as $i => $p) {
            if ($i >= $shortest && !isset($p['v']) && !isset($p['...'])) $rec['p'][$i]['opt'] = true;
        }
        $rec = $decorate($rec);
        $name = $rec['n'];
        $key = strtolower($name);
        if (str_contains($name, '::')) {
            [$class, $method] = explode('::', $name, 2);
            $class = ltrim($class, '\\');
            $rec['n'] = $method;
            if ($syn->localName === 'constructorsynopsis' && strtolower($method) !== '__construct') continue;
            ensureType($class, $book);
            $types[strtolower($class)]['methods'][strtolower($method)] ??= $rec;
        } else {
            $name = ltrim($name, '\\');
            $rec['n'] = $name;
            if ($alias !== null && strcasecmp($alias, $name) !== 0) $rec['k'] = $alias;
            if (!isset($functions[$key]) || !$functions[$key]['synopsis']) {
                $functions[$key] = ['book' => $book, 'rec' => $rec, 'synopsis' => true];
            }
        }
    }
    // An alias page without a synopsis: the alias is known by name and target.
    if (!$synopses && $alias !== null) {
        foreach ($refnames as $n) {
            if (str_contains($n, '::') || str_contains($n, ' ') || strcasecmp($n, $alias) === 0) continue;
            $key = strtolower($n);
            if (isset($functions[$key])) continue;
            $rec = ['n' => $n, 'k' => $alias];
            if ($purpose !== '') $rec['d'] = ['en' => $summary];
            if ($id !== null) $rec['u'] = $id;
            $functions[$key] = ['book' => $book, 'rec' => $rec, 'synopsis' => false];
        }
    }
}

/** A form the page calls a legacy signature, removed from PHP: its types are not PHP 8's. */
function isRemovedForm(DOMElement $syn): bool
{
    $before = $syn->previousElementSibling;
    if ($before === null || !in_array($before->localName, ['simpara', 'para'], true)) return false;
    $text = plain($before);
    return stripos($text, 'legacy signature') !== false || stripos($text, 'removed as of') !== false;
}

/**
 * The union of the forms' type texts, in the order they first appear; null
 * when no form types the position. "?T" is written "T|null" once joined.
 */
function unionOfTypes(array $texts): ?string
{
    $texts = array_values(array_unique(array_filter($texts, fn($t) => $t !== null && $t !== '')));
    if (!$texts) return null;
    if (count($texts) === 1) return $texts[0];
    $parts = [];
    foreach ($texts as $t) {
        if (str_starts_with($t, '?')) $t = substr($t, 1) . '|null';
        foreach (explode('|', $t) as $part) {
            if (!in_array(strtolower($part), array_map('strtolower', $parts), true)) $parts[] = $part;
        }
    }
    if (in_array('mixed', $parts, true)) return 'mixed';
    if (in_array('bool', $parts, true)) $parts = array_values(array_diff($parts, ['true', 'false']));
    return implode('|', $parts);
}

function fieldFromSynopsis(DOMElement $field, string $className): ?array
{
    $varname = child($field, 'varname');
    if ($varname === null) return null;
    $name = plain($varname);
    if (str_contains($name, '::')) $name = substr($name, strrpos($name, '::') + 2);
    $name = ltrim($name, '$');
    if ($name === '') return null;
    $attributes = 0;
    $isConst = false;
    foreach (children($field, 'modifier') as $mod) {
        $attributes |= match (plain($mod)) {
            'protected' => A_PROTECTED, 'private' => A_PRIVATE, 'final' => A_FINAL, 'static' => A_STATIC,
            'readonly' => A_READONLY, default => 0,
        };
        if (plain($mod) === 'const') $isConst = true;
    }
    $rec = ['n' => $name, 'a' => $attributes | ($isConst ? A_CONSTANT : A_PROPERTY)];
    if (($t = typeText(child($field, 'type'))) !== null) $rec['t'] = $t;
    $init = child($field, 'initializer');
    if ($init !== null && $isConst) $rec['v'] = plain($init);
    return $rec;
}

function processClassSynopsis(DOMElement $syn, string $book, ?string $pageId, string $intro): void
{
    global $types;
    $namespace = null;
    if ($syn->parentNode instanceof DOMElement && $syn->parentNode->localName === 'packagesynopsis') {
        $pkg = child($syn->parentNode, 'package');
        if ($pkg) $namespace = plain($pkg);
    }
    // An enum's namespace: a package element before it, or the page's short title.
    for ($prev = $syn->previousSibling; $namespace === null && $prev !== null; $prev = $prev->previousSibling) {
        if ($prev instanceof DOMElement) {
            if ($prev->localName === 'package') $namespace = plain($prev);
            break;
        }
    }
    $abbrev = $syn->ownerDocument->documentElement ? child($syn->ownerDocument->documentElement, 'titleabbrev') : null;
    $qualify = function (string $n) use ($namespace, $abbrev): string {
        if ($namespace !== null && !str_contains($n, '\\')) $n = "$namespace\\$n";
        if (!str_contains($n, '\\') && $abbrev !== null && str_ends_with(plain($abbrev), "\\$n")) $n = plain($abbrev);
        return ltrim($n, '\\');
    };
    $attributes = 0;
    $base = null;
    $interfaces = [];
    $name = null;
    $fields = [];
    if ($syn->localName === 'enumsynopsis') {
        $name = $qualify(plain(child($syn, 'enumname') ?? $syn));
        $attributes |= A_ENUM;
        foreach (children($syn, 'enumitem') as $item) {
            $id = child($item, 'enumidentifier');
            if (!$id) continue;
            $rec = ['n' => plain($id), 'a' => A_CONSTANT];
            if (($v = child($item, 'enumvalue')) !== null) $rec['v'] = plain($v);
            if (($d = child($item, 'enumitemdescription')) !== null && ($t = docText($d)) !== '') $rec['d'] = ['en' => $t];
            $fields[$rec['n']] = $rec;
        }
    } else {
        $kind = $syn->getAttribute('class');
        $heads = descendants($syn, ['ooclass', 'oointerface', 'ooexception'],
            ['fieldsynopsis', 'methodsynopsis', 'constructorsynopsis', 'destructorsynopsis']);
        foreach ($heads as $i => $head) {
            $nameEl = child($head, 'classname') ?? child($head, 'interfacename') ?? child($head, 'exceptionname');
            if (!$nameEl) continue;
            $n = $qualify(plain($nameEl));
            $mods = array_map('plain', children($head, 'modifier'));
            if ($name === null) {
                $name = $n;
                if ($kind === 'interface' || ($kind === '' && $head->localName === 'oointerface')) $attributes |= A_INTERFACE;
                if ($kind === 'trait') $attributes |= A_TRAIT;
                if (in_array('final', $mods, true)) $attributes |= A_FINAL;
                if (in_array('abstract', $mods, true)) $attributes |= A_ABSTRACT;
                if (in_array('readonly', $mods, true)) $attributes |= A_READONLY;
                continue;
            }
            if (strcasecmp($n, $name) === 0) {
                if (in_array('final', $mods, true)) $attributes |= A_FINAL;
                if (in_array('abstract', $mods, true)) $attributes |= A_ABSTRACT;
                if (in_array('readonly', $mods, true)) $attributes |= A_READONLY;
                continue;
            }
            if (in_array('extends', $mods, true) && !($attributes & A_INTERFACE) && $head->localName === 'ooclass') {
                $base ??= $n;
            } elseif ($base === null && $head->localName === 'ooclass' && !($attributes & A_INTERFACE) && !$mods) {
                $base = $n;
            } else {
                $interfaces[$n] = true;
            }
        }
        // Members listed after an "Inherited ..." heading belong to the parent.
        $inherited = false;
        foreach ($syn->childNodes as $c) {
            if (!$c instanceof DOMElement) continue;
            if ($c->localName === 'classsynopsisinfo' && $c->getAttribute('role') === 'comment') {
                $inherited = stripos(plain($c), 'inherited') !== false;
            } elseif ($c->localName === 'fieldsynopsis' && !$inherited) {
                $rec = fieldFromSynopsis($c, (string)$name);
                if ($rec !== null) $fields[($rec['a'] & A_CONSTANT ? 'c:' : 'p:') . $rec['n']] ??= $rec;
            }
        }
    }
    if ($name === null || $name === '') return;
    $key = strtolower($name);
    $existing = $types[$key] ?? null;
    if ($existing !== null && $existing['page']) return;
    ensureType($name, $existing['book'] ?? $book);
    $t = &$types[$key];
    $t['book'] = $existing !== null && $existing['page'] ? $existing['book'] : $book;
    $t['page'] = true;
    $t['rec']['n'] = $name;
    if ($attributes) $t['rec']['a'] = $attributes;
    if ($base !== null) $t['rec']['b'] = $base;
    if ($interfaces) $t['rec']['i'] = array_keys($interfaces);
    if ($intro !== '') $t['rec']['d'] = ['en' => $intro];
    if ($pageId !== null) $t['rec']['u'] = $pageId;
    foreach ($fields as $k => $f) $t['fields'][$syn->localName === 'enumsynopsis' ? 'c:' . $k : $k] ??= $f;
}

function processConstantEntry(DOMElement $vle, string $book, ?string $pageId): void
{
    global $constants, $classConstantTexts;
    $term = child($vle, 'term');
    if ($term === null) return;
    $consts = children($term, 'constant');
    if (!$consts) return;
    $item = child($vle, 'listitem');
    $text = $item ? docText($item) : '';
    $type = typeText(child($term, 'type'));
    $id = xmlId($vle) ?? $pageId;
    foreach ($consts as $c) {
        $name = ltrim(plain($c), '\\');
        if ($name === '' || !preg_match('/^[A-Za-z_\\\\][\w\\\\]*(::\w+)?$/', $name)) continue;
        if (str_contains($name, '::')) {
            [$class, $member] = explode('::', $name, 2);
            $classConstantTexts[strtolower($class)][$member] ??= $text;
            continue;
        }
        if (isset($constants[$name])) continue;
        $rec = ['n' => $name, 'a' => A_CONSTANT];
        if ($type !== null) $rec['t'] = $type;
        if ($text !== '') $rec['d'] = ['en' => $text];
        if ($id !== null) $rec['u'] = $id;
        $constants[$name] = ['book' => $book, 'rec' => $rec];
    }
}

function processConstantTable(DOMElement $row, string $book, ?string $pageId): void
{
    global $constants;
    $entries = children($row, 'entry');
    if (count($entries) < 2) return;
    $consts = children($entries[0], 'constant');
    if (count($consts) !== 1) return;
    $name = ltrim(plain($consts[0]), '\\');
    if (!preg_match('/^[A-Za-z_][\w\\\\]*$/', $name) || isset($constants[$name])) return;
    $texts = [];
    foreach (array_slice($entries, 1) as $e) {
        $t = docText($e);
        if ($t !== '') $texts[] = $t;
    }
    $rec = ['n' => $name, 'a' => A_CONSTANT];
    if ($texts) $rec['d'] = ['en' => end($texts)];
    if ($pageId !== null) $rec['u'] = $pageId;
    $constants[$name] = ['book' => $book, 'rec' => $rec];
}

function processPage(DOMDocument $doc, string $book, string $relPath): void
{
    $root = $doc->documentElement;
    if ($root === null) return;
    foreach (descendants($root, ['refentry']) as $entry) processRefentry($entry, $book);
    if ($root->localName === 'refentry') processRefentry($root, $book);
    $rootId = xmlId($root);
    // Type pages: the synopsis outside any function page, with the page's intro.
    foreach (descendants($root, ['classsynopsis', 'enumsynopsis'], ['refentry']) as $syn) {
        $page = $syn;
        $pageId = null;
        while ($page = $page->parentNode) {
            if ($page instanceof DOMElement && in_array($page->localName, ['reference', 'classref', 'phpdoc:classref', 'section', 'partintro', 'chapter', 'article'], true)) {
                $id = xmlId($page);
                if ($id !== null && !preg_match('/\.(synopsis|intro)$/', $id)) {
                    $pageId = $id;
                    break;
                }
            }
        }
        $pageId ??= $rootId;
        $intro = '';
        foreach (descendants($root, ['section'], ['refentry']) as $s) {
            $id = xmlId($s);
            if ($id !== null && str_ends_with($id, '.intro')) {
                $intro = docText($s);
                break;
            }
        }
        processClassSynopsis($syn, $book, $pageId, $intro);
    }
    foreach (descendants($root, ['varlistentry'], ['refentry', 'example']) as $vle) {
        processConstantEntry($vle, $book, $rootId);
    }
    if (basename($relPath) === 'constants.xml' || ($rootId !== null && str_ends_with($rootId, '.constants'))) {
        foreach (descendants($root, ['row'], ['refentry', 'example']) as $row) processConstantTable($row, $book, $rootId);
    }
}

// ---------------------------------------------------------------- versions

function versionRange(string $from): ?string
{
    $from = trim(preg_replace('/\s+/', ' ', $from));
    if ($from === '') return null;
    // A bare package version (parallel writes "1.0.0") would read as a PHP
    // version: it is left out. Other package texts stay as written.
    if (preg_match('/^\d/', $from)) return null;
    if (!preg_match('/^PHP \d/', $from)) return $from;
    $parts = array_values(array_filter(array_map('trim', explode(',', $from)), fn($p) => preg_match('/^PHP \d/', $p)));
    if (!preg_match('/^PHP (\d+)(?:\s*>=?\s*(\d+)\.(\d+))?/', $parts[0], $m)) return $from;
    $lower = isset($m[2]) ? "$m[2].$m[3]" : $m[1];
    $last = end($parts);
    if (!preg_match('/^PHP (\d+)(?:\s*>=?\s*[\d.]+)?(?:\s*(<=?)\s*(\d+)\.(\d+|x))?/', $last, $m)) return $from;
    if (isset($m[2]) && $m[2] !== '') {
        if ($m[2] === '<=') {
            $upper = $m[4] === 'x' ? $m[3] : "$m[3].$m[4]";
        } elseif ($m[4] === 'x' || (int)$m[4] === 0) {
            $upper = (string)((int)$m[3] - 1);
        } else {
            $upper = $m[3] . '.' . ((int)$m[4] - 1);
        }
    } else {
        $upper = (int)$m[1] >= 8 ? '*' : $m[1];
    }
    return "$lower-$upper";
}

function deprecatedVersion(string $text): ?string
{
    $text = trim($text);
    if ($text === '' || preg_match('/^\d/', $text)) return null;
    if (preg_match('/^PHP (\d+)(?:\.(\d+))?/', $text, $m)) return isset($m[2]) ? "$m[1].$m[2]" : $m[1];
    return $text;
}

function readVersions(string $path): void
{
    global $versions, $sources;
    $doc = new DOMDocument();
    $previous = libxml_use_internal_errors(true);
    $nested = [];
    $ok = $doc->loadXML(expandEntities($sources->read($path), $nested), LIBXML_NONET);
    libxml_clear_errors();
    libxml_use_internal_errors($previous);
    if (!$ok) return;
    foreach (descendants($doc->documentElement, ['function']) as $f) {
        $name = strtolower(ltrim($f->getAttribute('name'), '\\'));
        if ($name === '' || isset($versions[$name])) continue;
        $c = [];
        if (($a = versionRange($f->getAttribute('from'))) !== null) $c['a'] = $a;
        if (($d = deprecatedVersion($f->getAttribute('deprecated'))) !== null) $c['d'] = $d;
        if ($c) $versions[$name] = $c;
    }
}

// ---------------------------------------------------------------- reading the manual

$bookSources = [];
$dirs = array_filter(scandir("$manualDir/reference"), fn($d) => $d[0] !== '.' && is_dir("$manualDir/reference/$d"));
sort($dirs, SORT_STRING);
$pagesRead = 0;
foreach ($dirs as $dir) {
    $book = bookOfDir($dir);
    if ($book === null) {
        $bookSources['(none)'][] = "reference/$dir";
        continue;
    }
    $bookSources[$book][] = "reference/$dir";
    // A driver folder without a book of its own (pdo_mysql) is reached from
    // its parent's pages; its walk starts at its own top-level pages.
    $queue = ["$manualDir/reference/$dir/book.xml"];
    if (!is_file($queue[0])) {
        $queue = array_values(array_filter(glob("$manualDir/reference/$dir/*.xml"), fn($f) => basename($f) !== 'versions.xml'));
        sort($queue, SORT_STRING);
    }
    $visited = [];
    while ($queue) {
        $path = array_shift($queue);
        if (isset($visited[$path]) || !is_file($path)) continue;
        $visited[$path] = true;
        // Only the folder's own files: another folder's pages belong to its book.
        if (!str_starts_with($path, "$manualDir/reference/$dir/")) continue;
        $includes = [];
        $doc = loadPage($path, $includes);
        $pagesRead++;
        bump($book, 'pages');
        if ($doc !== null) processPage($doc, $book, substr($path, strlen($manualDir) + 1));
        else bump($book, 'unreadable pages');
        foreach ($includes as $inc) $queue[] = $inc;
    }
    if (is_file("$manualDir/reference/$dir/versions.xml")) readVersions("$manualDir/reference/$dir/versions.xml");
}
// The language's predefined classes, interfaces and attributes.
$predefined = [];
$it = new RecursiveIteratorIterator(new RecursiveDirectoryIterator("$manualDir/language/predefined", FilesystemIterator::SKIP_DOTS));
foreach ($it as $f) if (str_ends_with($f->getPathname(), '.xml')) $predefined[] = $f->getPathname();
sort($predefined, SORT_STRING);
$bookSources['default'][] = 'language/predefined';
foreach ($predefined as $path) {
    $includes = [];
    $doc = loadPage($path, $includes);
    $pagesRead++;
    bump('default', 'pages');
    if ($doc !== null) processPage($doc, 'default', substr($path, strlen($manualDir) + 1));
    if (basename($path) === 'versions.xml') readVersions($path);
}
if (is_file("$manualDir/language/predefined/versions.xml")) readVersions("$manualDir/language/predefined/versions.xml");

// Class constant descriptions from the constant lists of the class pages.
foreach ($classConstantTexts as $class => $texts) {
    if (!isset($types[$class])) continue;
    foreach ($texts as $member => $text) {
        if (isset($types[$class]['fields']["c:$member"]) && $text !== '') {
            $types[$class]['fields']["c:$member"]['d'] ??= ['en' => $text];
        }
    }
}

// ---------------------------------------------------------------- reflection

$reflection = json_decode(file_get_contents($reflectionFile), true, 512, JSON_THROW_ON_ERROR);
$phpVersion = $reflection['php'];
$reflectedExtensions = [];

function modsToAttributes(array $mods): int
{
    $a = 0;
    foreach ($mods as $m) {
        $a |= match ($m) {
            'protected' => A_PROTECTED, 'private' => A_PRIVATE, 'final' => A_FINAL, 'abstract' => A_ABSTRACT,
            'static' => A_STATIC, 'readonly' => A_READONLY, default => 0,
        };
    }
    return $a;
}

function routineFromReflection(array $r): array
{
    $rec = ['n' => $r['n'], 'p' => []];
    foreach ($r['p'] as $p) {
        $param = ['n' => $p['n']];
        foreach (['t', 'r', '...', 'v'] as $k) if (isset($p[$k])) $param[$k] = $p[$k];
        if (!empty($p['o']) && !isset($p['v']) && !isset($p['...'])) $param['opt'] = true;
        $rec['p'][] = $param;
    }
    if (isset($r['t'])) $rec['t'] = $r['t'];
    $a = modsToAttributes($r['mods'] ?? []);
    if (!empty($r['tentative'])) $a |= A_TENTATIVE;
    if ($a) $rec['a'] = $a;
    if (!empty($r['an'])) $rec['an'] = $r['an'];
    fillHints($rec, $r);
    return $rec;
}

/**
 * The native types PHP declares, from reflection: the parameters' by
 * position where the names agree, the return type (a tentative one too; the
 * record's attributes say which).
 */
function fillHints(array &$rec, array $r): void
{
    foreach ($rec['p'] ?? [] as $i => $p) {
        $rp = $r['p'][$i] ?? null;
        if ($rp !== null && isset($rp['t']) && strcasecmp($rp['n'], $p['n']) === 0) $rec['p'][$i]['h'] = $rp['t'];
    }
    if (isset($r['t'])) $rec['h'] = $r['t'];
}

/** The manual leaves some defaults out ("optional" without a value): reflection fills them in. */
function fillDefaults(array &$rec, array $r): void
{
    fillHints($rec, $r);
    foreach ($rec['p'] ?? [] as $i => $p) {
        if (!empty($p['opt'])) {
            $rp = $r['p'][$i] ?? null;
            if ($rp !== null && isset($rp['v']) && $rp['n'] === $p['n']) $rec['p'][$i]['v'] = $rp['v'];
        }
    }
}

/** Parameters and return type of one routine record given to another (an alias). */
function takeSignature(array &$rec, array $from): void
{
    foreach (['p', 't'] as $k) if (isset($from[$k])) $rec[$k] = $from[$k];
}

foreach ($reflection['extensions'] as $extKey => $ext) {
    $book = bookOfExtension($extKey);
    if ($book === null) continue;
    $reflectedExtensions[$book][] = $ext['name'];
    foreach ($ext['f'] as $f) {
        $key = strtolower($f['n']);
        if (isset($functions[$key])) {
            // An alias page shows no synopsis; the alias takes the signature PHP gives it.
            if (!$functions[$key]['synopsis']) {
                takeSignature($functions[$key]['rec'], routineFromReflection($f));
                fillHints($functions[$key]['rec'], $f);
                $functions[$key]['synopsis'] = true;
                bump($book, 'alias signatures from reflection');
                continue;
            }
            fillDefaults($functions[$key]['rec'], $f);
            continue;
        }
        $functions[$key] = ['book' => $book, 'rec' => routineFromReflection($f), 'synopsis' => true, 'reflected' => true];
    }
    foreach ($ext['t'] as $c) {
        $key = strtolower($c['n']);
        $known = isset($types[$key]);
        ensureType($c['n'], $book);
        $t = &$types[$key];
        if (!$known) {
            $t['reflected'] = true;
            $a = ['class' => 0, 'interface' => A_INTERFACE, 'trait' => A_TRAIT, 'enum' => A_ENUM][$c['kind']];
            if (!empty($c['final'])) $a |= A_FINAL;
            if (!empty($c['abstract'])) $a |= A_ABSTRACT;
            if (!empty($c['readonly'])) $a |= A_READONLY;
            if ($a) $t['rec']['a'] = $a;
        }
        if (isset($c['b']) && !isset($t['rec']['b'])) $t['rec']['b'] = $c['b'];
        if (isset($c['i'])) {
            $have = array_map('strtolower', $t['rec']['i'] ?? []);
            foreach ($c['i'] as $i) if (!in_array(strtolower($i), $have, true)) $t['rec']['i'][] = $i;
        }
        foreach ($c['m'] as $m) {
            $mk = strtolower($m['n']);
            if (isset($t['methods'][$mk])) {
                fillDefaults($t['methods'][$mk], $m);
                if (!empty($m['tentative'])) $t['methods'][$mk]['a'] = ($t['methods'][$mk]['a'] ?? 0) | A_TENTATIVE;
                continue;
            }
            $rec = routineFromReflection($m);
            $rec['reflected'] = true;
            $t['methods'][$mk] = $rec;
        }
        foreach ($c['p'] as $f) {
            $fk = (!empty($f['const']) ? 'c:' : 'p:') . $f['n'];
            if (isset($t['fields'][$fk])) {
                if (isset($f['v']) && !isset($t['fields'][$fk]['v'])) $t['fields'][$fk]['v'] = $f['v'];
                continue;
            }
            $rec = ['n' => $f['n'], 'a' => modsToAttributes($f['mods'] ?? []) | (!empty($f['const']) ? A_CONSTANT : A_PROPERTY)];
            if (isset($f['t'])) $rec['t'] = $f['t'];
            if (isset($f['v'])) $rec['v'] = $f['v'];
            $rec['reflected'] = true;
            $t['fields'][$fk] = $rec;
        }
        unset($t);
    }
    foreach ($ext['c'] as $name => $value) {
        if (isset($constants[$name])) {
            $constants[$name]['rec']['v'] ??= $value;
            continue;
        }
        // A class constant written as a global one in a constant list is not global.
        $constants[$name] = ['book' => $book, 'rec' => ['n' => $name, 'a' => A_CONSTANT, 'v' => $value], 'reflected' => true];
    }
}

// ---------------------------------------------------------------- books

function compatibility(array &$rec, string $key): void
{
    global $versions;
    if (!isset($versions[$key])) return;
    $c = $rec['c'] ?? [];
    foreach ($versions[$key] as $k => $v) $c[$k] ??= $v;
    $rec['c'] = $c;
}

// A parameter that the manual marks optional without giving its default
// (nor reflection) is still optional: without a value text the book would
// make it required. It gets PHP's own word for a default that cannot be
// written, as PHP's stubs use it.
const UNKNOWN_DEFAULT = 'UNKNOWN';

function finishRoutine(array $rec, string $book): array
{
    foreach ($rec['p'] ?? [] as $i => $p) {
        if (!empty($p['opt'])) {
            $rec['p'][$i]['v'] = UNKNOWN_DEFAULT;
            bump($book, 'optional parameters without a known default');
        }
        unset($rec['p'][$i]['opt']);
    }
    unset($rec['reflected']);
    return $rec;
}

// Aliases of extensions this PHP does not load: their target's synopsis.
foreach ($functions as $key => &$f) {
    if ($f['synopsis'] || !isset($f['rec']['k'])) continue;
    $target = $functions[strtolower(ltrim($f['rec']['k'], '\\'))] ?? null;
    if ($target === null || !$target['synopsis']) continue;
    takeSignature($f['rec'], $target['rec']);
    bump($f['book'], 'alias signatures from their target');
}
unset($f);

$books = array_fill_keys(BOOKS, ['f' => [], 'c' => [], 't' => []]);
ksort($functions, SORT_STRING);
foreach ($functions as $key => $f) {
    $rec = finishRoutine($f['rec'], $f['book']);
    compatibility($rec, $key);
    if (!in_array($f['book'], NO_EXTENSION_BOOKS, true)) $rec['e'] = $f['book'];
    $books[$f['book']]['f'][] = $rec;
    bump($f['book'], 'functions');
    if (!empty($f['reflected'])) bump($f['book'], 'functions from reflection');
}
ksort($constants, SORT_STRING);
foreach ($constants as $name => $c) {
    $rec = $c['rec'];
    if (!in_array($c['book'], NO_EXTENSION_BOOKS, true)) $rec['e'] = $c['book'];
    $books[$c['book']]['c'][] = $rec;
    bump($c['book'], 'constants');
    if (!empty($c['reflected'])) bump($c['book'], 'constants from reflection');
}
ksort($types, SORT_STRING);
foreach ($types as $key => $t) {
    $rec = $t['rec'];
    compatibility($rec, $key);
    ksort($t['methods'], SORT_STRING);
    $rec['m'] = [];
    foreach ($t['methods'] as $mk => $m) {
        if (!empty($m['reflected'])) bump($t['book'], 'methods from reflection');
        $m = finishRoutine($m, $t['book']);
        compatibility($m, "$key::$mk");
        $rec['m'][] = $m;
        bump($t['book'], 'methods');
    }
    ksort($t['fields'], SORT_STRING);
    $rec['p'] = [];
    foreach ($t['fields'] as $f) {
        if (!empty($f['reflected'])) bump($t['book'], 'class constants and properties from reflection');
        unset($f['reflected']);
        $rec['p'][] = $f;
        bump($t['book'], ($f['a'] & A_CONSTANT) ? 'class constants' : 'properties');
    }
    if (!$rec['m']) unset($rec['m']);
    if (!$rec['p']) unset($rec['p']);
    if (!in_array($t['book'], NO_EXTENSION_BOOKS, true)) $rec['e'] = $t['book'];
    $books[$t['book']]['t'][] = $rec;
    bump($t['book'], 'types');
    if (!empty($t['reflected'])) bump($t['book'], 'types from reflection');
}

if (!is_dir($outDir) && !mkdir($outDir, 0777, true)) throw new RuntimeException("cannot create $outDir");
$flags = JSON_UNESCAPED_SLASHES | JSON_UNESCAPED_UNICODE | JSON_THROW_ON_ERROR | JSON_INVALID_UTF8_SUBSTITUTE;
foreach ($books as $book => $content) {
    $out = [];
    foreach (['f', 'c', 't'] as $k) if ($content[$k]) $out[$k] = $content[$k];
    file_put_contents("$outDir/$book.json", json_encode((object)$out, $flags) . "\n");
}
ksort($stats, SORT_STRING);
foreach ($stats as &$s) ksort($s, SORT_STRING);
unset($s);
ksort($bookSources, SORT_STRING);
ksort($reflectedExtensions, SORT_STRING);
foreach ($reflectedExtensions as &$r) sort($r, SORT_STRING);
unset($r);
$unknown = $sources->unknownEntities;
ksort($unknown, SORT_STRING);
$missing = array_keys($sources->missingFileEntities);
sort($missing, SORT_STRING);
file_put_contents("$outDir/sources.json", json_encode([
    'php' => $phpVersion,
    'manualDigest' => $sources->digest(),
    'manualFiles' => count($sources->files),
    'pagesRead' => $pagesRead,
    'books' => $bookSources,
    'reflection' => $reflectedExtensions,
    'counts' => $stats,
    'unknownEntities' => $unknown,
    'missingFileEntities' => $missing,
], $flags | JSON_PRETTY_PRINT) . "\n");
