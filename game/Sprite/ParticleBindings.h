#pragma once
// The geParticle module of lib2d: particle effects from particle files, as
// the game's own geParticle class, optionally measuring their world from a
// chosen ancestor (geParticle.h). The node rows place and show them.
//
// geParticle_create(file [, stopAncestor]): the stop ancestor is a light
// userdata or nil/absent (anything else raises the argument error); a null
// pointer counts as none. Always a particle: a file that cannot be read
// gives an empty one. Main thread only.

struct lua_State;

void register_particle_bindings(lua_State* L);
