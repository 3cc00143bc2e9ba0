// The unit that builds the precompiled headers every Qt test program reuses (test_pch_qt).
