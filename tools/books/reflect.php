<?php
// Prints, as JSON, what PHP's reflection knows of the loaded extensions:
// per extension its functions, classes (declared members only) and
// constants, with signatures, flags and values as PHP source text. The book
// generator fills the gaps of the manual from it, and the books' test checks
// the books against it. Output is sorted so that reruns give the same bytes.
declare(strict_types=1);

function sourceText(mixed $value): string
{
    if (is_string($value)) {
        if (preg_match('/^[\x20-\x7e]*$/', $value)) {
            return var_export($value, true);
        }
        $out = '"';
        foreach (str_split($value) as $ch) {
            $o = ord($ch);
            $out .= match (true) {
                $ch === "\n" => '\n', $ch === "\r" => '\r', $ch === "\t" => '\t',
                $ch === '"' => '\"', $ch === '\\' => '\\\\', $ch === '$' => '\$',
                $o < 0x20 || $o >= 0x7f => sprintf('\x%02x', $o),
                default => $ch,
            };
        }
        return $out . '"';
    }
    if (is_float($value)) {
        if (is_nan($value)) return 'NAN';
        if (is_infinite($value)) return $value > 0 ? 'INF' : '-INF';
        $text = var_export($value, true);
        return $text;
    }
    if (is_array($value)) {
        if ($value === []) return '[]';
        $parts = [];
        $list = array_is_list($value);
        foreach ($value as $k => $v) {
            $parts[] = ($list ? '' : sourceText($k) . ' => ') . sourceText($v);
        }
        return '[' . implode(', ', $parts) . ']';
    }
    if ($value === null) return 'null';
    if (is_bool($value)) return $value ? 'true' : 'false';
    if (is_object($value)) {
        if ($value instanceof UnitEnum) return '\\' . get_class($value) . '::' . $value->name;
        return 'new \\' . get_class($value) . '()';
    }
    return var_export($value, true);
}

function typeText(?ReflectionType $type): ?string
{
    return $type === null ? null : (string)$type;
}

function routine(ReflectionFunctionAbstract $f): array
{
    $out = ['n' => $f->getName(), 'p' => []];
    foreach ($f->getParameters() as $p) {
        $param = ['n' => $p->getName()];
        if (($t = typeText($p->getType())) !== null) $param['t'] = $t;
        if ($p->isPassedByReference()) $param['r'] = true;
        if ($p->isVariadic()) $param['...'] = true;
        if ($p->isOptional()) $param['o'] = true;
        if ($p->isOptional() && !$p->isVariadic()) {
            try {
                if ($p->isDefaultValueAvailable()) {
                    $param['v'] = $p->isDefaultValueConstant()
                        ? $p->getDefaultValueConstantName()
                        : sourceText($p->getDefaultValue());
                }
            } catch (Throwable) {
                // Some internal defaults are expressions reflection cannot evaluate.
            }
        }
        $out['p'][] = $param;
    }
    if ($f->hasReturnType()) {
        $out['t'] = typeText($f->getReturnType());
    } elseif ($f->hasTentativeReturnType()) {
        $out['t'] = typeText($f->getTentativeReturnType());
        $out['tentative'] = true;
    }
    if ($f->isDeprecated()) $out['deprecated'] = true;
    foreach ($f->getAttributes() as $a) {
        $out['an'][] = '#[\\' . $a->getName() . ']';
    }
    return $out;
}

function classInfo(ReflectionClass $c): array
{
    $out = ['n' => $c->getName()];
    $out['kind'] = $c->isEnum() ? 'enum' : ($c->isInterface() ? 'interface' : ($c->isTrait() ? 'trait' : 'class'));
    if ($c->isFinal() && !$c->isEnum()) $out['final'] = true;
    if ($c->isAbstract() && $out['kind'] === 'class') $out['abstract'] = true;
    if (method_exists($c, 'isReadOnly') && $c->isReadOnly()) $out['readonly'] = true;
    if (($parent = $c->getParentClass()) !== false) $out['b'] = $parent->getName();
    // Only the interfaces the class names itself: those of its parent and
    // of the interfaces it extends reach it through them.
    $inherited = [];
    foreach ($c->getInterfaces() as $i) {
        foreach ($i->getInterfaceNames() as $n) $inherited[$n] = true;
    }
    if ($parent !== false) {
        foreach ($parent->getInterfaceNames() as $n) $inherited[$n] = true;
    }
    $own = [];
    foreach ($c->getInterfaceNames() as $n) {
        if (!isset($inherited[$n]) && !($c->isEnum() && in_array($n, ['UnitEnum', 'BackedEnum'], true))) $own[] = $n;
    }
    sort($own);
    if ($own) $out['i'] = $own;
    $methods = [];
    foreach ($c->getMethods() as $m) {
        if ($m->getDeclaringClass()->getName() !== $c->getName()) continue;
        $r = routine($m);
        $mods = [];
        if ($m->isProtected()) $mods[] = 'protected';
        if ($m->isPrivate()) $mods[] = 'private';
        if ($m->isStatic()) $mods[] = 'static';
        if ($m->isFinal()) $mods[] = 'final';
        if ($m->isAbstract() && !$c->isInterface()) $mods[] = 'abstract';
        if ($mods) $r['mods'] = $mods;
        $methods[strtolower($m->getName())] = $r;
    }
    ksort($methods, SORT_STRING);
    $out['m'] = array_values($methods);
    $fields = [];
    foreach ($c->getReflectionConstants() as $k) {
        if ($k->getDeclaringClass()->getName() !== $c->getName()) continue;
        $f = ['n' => $k->getName(), 'const' => true];
        if ($c->isEnum() && $k->isEnumCase()) {
            $f['case'] = true;
            $case = $k->getValue();
            if ($case instanceof BackedEnum) $f['v'] = sourceText($case->value);
        } else {
            try {
                $f['v'] = sourceText($k->getValue());
            } catch (Throwable) {
            }
        }
        if ($k->isProtected()) $f['mods'][] = 'protected';
        if ($k->isPrivate()) $f['mods'][] = 'private';
        if ($k->isFinal()) $f['mods'][] = 'final';
        $fields['c:' . $k->getName()] = $f;
    }
    foreach ($c->getProperties() as $p) {
        if ($p->getDeclaringClass()->getName() !== $c->getName()) continue;
        if ($p->isPrivate()) continue;
        $f = ['n' => $p->getName()];
        if (($t = typeText($p->getType())) !== null) $f['t'] = $t;
        $mods = [];
        if ($p->isProtected()) $mods[] = 'protected';
        if ($p->isStatic()) $mods[] = 'static';
        if ($p->isReadOnly()) $mods[] = 'readonly';
        if ($mods) $f['mods'] = $mods;
        $fields['p:' . $p->getName()] = $f;
    }
    ksort($fields, SORT_STRING);
    $out['p'] = array_values($fields);
    return $out;
}

$result = ['php' => PHP_VERSION, 'extensions' => []];
$constantsByExt = get_defined_constants(true);
$extensions = get_loaded_extensions();
foreach ($extensions as $extName) {
    $ext = new ReflectionExtension($extName);
    $entry = ['name' => $ext->getName(), 'f' => [], 't' => [], 'c' => []];
    $functions = [];
    foreach ($ext->getFunctions() as $f) $functions[strtolower($f->getName())] = routine($f);
    ksort($functions, SORT_STRING);
    $entry['f'] = array_values($functions);
    $classes = [];
    foreach ($ext->getClassNames() as $n) $classes[strtolower($n)] = classInfo(new ReflectionClass($n));
    ksort($classes, SORT_STRING);
    $entry['t'] = array_values($classes);
    $constants = [];
    foreach ($constantsByExt[$ext->getName()] ?? [] as $n => $v) $constants[$n] = sourceText($v);
    ksort($constants, SORT_STRING);
    $entry['c'] = (object)$constants;
    $result['extensions'][strtolower($ext->getName())] = $entry;
}
ksort($result['extensions'], SORT_STRING);
echo json_encode($result, JSON_PRETTY_PRINT | JSON_UNESCAPED_SLASHES | JSON_UNESCAPED_UNICODE | JSON_INVALID_UTF8_SUBSTITUTE), "\n";
