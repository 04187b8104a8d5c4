// Test fixture of the configuration sections: the application layer started with the
// "AppContextExtension" log writing into memory, a section service made and initialised in a
// root context, its file chosen with Reload, and the entries it logged read back one per line.
#pragma once

#include <string>
#include <vector>

#include "LogFixture.h"
#include "app/uAppContext.h"
#include "app/uCfgReaderACe.h"

namespace kx {

class ConfigFixture : public LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    Configure(
        "Target=memory\r\nLineFormat=#\r\nCanFormatText=0\r\n[Log.AppContextExtension]\r\nEnabled=1\r\nLevel=6\r\n"
        "MemoryMaxLogCount=200\r\n");
    Start();
  }

  // Registers AService under T's GUID in the root context and looks it up, which initialises it.
  template <typename T, typename S>
  Ref<T> Registered(const Ref<S>& AService) {
    Ref<IKxApplicationContext> root = ApplicationContext();
    As<IKxApplicationContextInternals>(root)->Register(T::IID, Ref<IInterface>(static_cast<T*>(AService.get())));
    return GetExtension<T>(root.get());
  }

  // Writes AName in the test folder and has ASection read it.
  void Use(IKxCfgSectionACe& ASection, const char* AName, const std::string& AText) {
    WriteFile(AName, TBytes(AText.begin(), AText.end()));
    ASection.Reload(PathOf(AName));
  }

  // The entries the calling thread wrote to memory since the last call, one per element; the
  // facade's blank framing entries are left out.
  static std::vector<String> Lines() {
    const String text = Memory();
    MonitorList()->Get()->Clear();
    std::vector<String> lines;
    std::size_t start = text.find(u'#');
    while (start != String::npos) {
      const std::size_t next = text.find(u'#', start + 1);
      String line = text.substr(start + 1, next == String::npos ? String::npos : next - start - 1);
      if (line.size() > 1) lines.push_back(line.substr(1));
      start = next;
    }
    return lines;
  }
};

}  // namespace kx
