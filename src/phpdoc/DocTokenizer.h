#pragma once
// The doc-comment tokenizer; its character classes are shared with other layers.
#include "phpdoc/parser/DocTokenizer.h"
