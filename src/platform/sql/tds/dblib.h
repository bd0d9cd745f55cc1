#pragma once

// db-lib's headers, in the order they need; its macros stay out of every other header.
#include <sybfront.h>
#include <sybdb.h>

// Types db-lib reports but its public header does not name.
#ifndef SYBUNIQUE
#define SYBUNIQUE 36
#endif
#ifndef SYBVARIANT
#define SYBVARIANT 98
#endif
#ifndef XSYBNVARCHAR
#define XSYBNVARCHAR 231
#endif
#ifndef XSYBNCHAR
#define XSYBNCHAR 239
#endif
#ifndef XSYBVARCHAR
#define XSYBVARCHAR 167
#endif
#ifndef XSYBCHAR
#define XSYBCHAR 175
#endif
#ifndef XSYBVARBINARY
#define XSYBVARBINARY 165
#endif
#ifndef XSYBBINARY
#define XSYBBINARY 173
#endif
#ifndef SYBMSXML
#define SYBMSXML 241
#endif
