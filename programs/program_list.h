// Every program of the toolkit, written once: the executable's name, the
// namespace of its entry and the entry. The program table, the entries'
// declarations and the build (one executable each, CMakeLists.txt reads the
// X(...) lines) all come from this list.
#pragma once

#include "programs/program.h"

#define TALEWISE_PROGRAMS(X)              \
    X(narratore, programs, kNarratore)    \
    X(statdefs, tools, kStatdefs)         \
    X(statlist, tools, kStatlist)         \
    X(azzera, tools, kAzzera)             \
    X(castedit, tools, kCastedit)         \
    X(castlist, tools, kCastlist)         \
    X(visitreset, tools, kVisitreset)     \
    X(componi, tools, kComponi)           \
    X(verifica, programs, kVerifica)      \
    X(autogioco, programs, kAutogioco)    \
    X(segnalibro, programs, kSegnalibro)  \
    X(esplora, programs, kEsplora)        \
    X(pubblica, programs, kPubblica)      \
    X(rinumera, tools, kRinumera)         \
    X(redattore, programs, kRedattore)

#define TALEWISE_DECLARE_PROGRAM(name, space, entry) \
    namespace space {                                \
    extern const ::programs::Program entry;          \
    }
TALEWISE_PROGRAMS(TALEWISE_DECLARE_PROGRAM)
#undef TALEWISE_DECLARE_PROGRAM
