// The fuzz targets' entry functions, one per boundary where outside bytes enter the module.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kx::fuzz {

using TFuzzEntry = int (*)(const std::uint8_t*, std::size_t);

int FuzzObjectStream(const std::uint8_t* AData, std::size_t ASize);
int FuzzParameters(const std::uint8_t* AData, std::size_t ASize);
int FuzzXmlDocument(const std::uint8_t* AData, std::size_t ASize);
int FuzzXmlTree(const std::uint8_t* AData, std::size_t ASize);
int FuzzDataTree(const std::uint8_t* AData, std::size_t ASize);
int FuzzRowBufferNet(const std::uint8_t* AData, std::size_t ASize);
int FuzzZipArchive(const std::uint8_t* AData, std::size_t ASize);
int FuzzCmsVerify(const std::uint8_t* AData, std::size_t ASize);
int FuzzCommandLine(const std::uint8_t* AData, std::size_t ASize);
int FuzzIniFile(const std::uint8_t* AData, std::size_t ASize);
int FuzzHbdExports(const std::uint8_t* AData, std::size_t ASize);
int FuzzUiMonkey(const std::uint8_t* AData, std::size_t ASize);
// Starts what the visual layer's target needs once a process (the first input would start it
// otherwise, and its second-long limit would count the start).
void StartUiMonkey();
// Loads the module and opens its properties dialog once (the visual layer's start), before the
// first input of the exports' target.
void StartHbdExports();

}  // namespace kx::fuzz
