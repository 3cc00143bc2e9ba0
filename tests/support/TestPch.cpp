// The unit that builds the precompiled headers every test program reuses (test_pch).
