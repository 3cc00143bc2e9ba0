#pragma once
// Marks what a shared library of ours exports; everything else stays hidden.
#define DUVA_EXPORT __attribute__((visibility("default")))
