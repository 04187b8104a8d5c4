// The translation unit the shared precompiled headers are made for (cmake/KxPrecompiled.cmake).
