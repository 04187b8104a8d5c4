/*
 * Creates a TKxZipFile and hands it out as IKxZipFile.
 */
#include "hbd/iZipFileFactory.h"

#include "hbd/uZipFile.h"

namespace kx {

Ref<IKxZipFile> CfxZipFileFactory::NewZipFile() { return Ref<IKxZipFile>(MakeRef<TKxZipFile>().get()); }

}  // namespace kx
