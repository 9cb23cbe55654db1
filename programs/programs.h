// The entries of the program table that live in this folder (the authoring
// tools are in tools/).
#pragma once

#include "programs/program.h"

namespace programs {

extern const Program kNarratore;
extern const Program kVerifica;
extern const Program kAutogioco;
extern const Program kEsplora;
extern const Program kSegnalibro;
extern const Program kPubblica;
extern const Program kRedattore;

}  // namespace programs
