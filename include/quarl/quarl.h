// All of quarl: the document tree, parsing, values, brace expressions, documents as written, checks,
// schemas, formatting and parameter studies. Each header can also be included alone.
#pragma once

#include "quarl/brace.h"
#include "quarl/check.h"
#include "quarl/compare.h"
#include "quarl/document_writer.h"
#include "quarl/error.h"
#include "quarl/explain.h"
#include "quarl/format.h"
#include "quarl/json.h"
#include "quarl/node.h"
#include "quarl/origin.h"
#include "quarl/parse.h"
#include "quarl/schema.h"
#include "quarl/source.h"
#include "quarl/sweep.h"
#include "quarl/type_registry.h"
#include "quarl/typed_reader.h"
#include "quarl/usage.h"
#include "quarl/value.h"
#include "quarl/value_kind.h"
#include "quarl/value_text.h"
