// POSIX: trf32's functions looked up in libtrf32.so itself (trf32_binding.h
// says why). The library is not a dependency the dynamic linker loads, so
// this file searches for it as the linker would search for one: in the
// folders of the module that holds this code (its run path with $ORIGIN
// expanded, LD_LIBRARY_PATH, the system folders), asked of the dynamic
// linker, which keeps them right whatever intercepts dlopen (the address
// sanitizer makes itself dlopen's caller, and the caller's run path is
// lost). Then the platform loader's own search: beside the program, then
// the system's.
#include <dlfcn.h>
#include <link.h>

#include <memory>
#include <string>
#include <vector>

#include "cardmgmt_t/trf32_binding.h"
#include "platform/posix/posix_platform.h"

namespace kestrel_t {

namespace {

constexpr const char* kLibrary = "trf32.dll";  // libtrf32.so

// The folders the dynamic linker searches for this module's dependencies.
std::vector<std::string> ModuleSearchPath() {
    Dl_info info;
    link_map* module = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&ModuleSearchPath), &info, reinterpret_cast<void**>(&module),
                RTLD_DL_LINKMAP) == 0 ||
        module == nullptr) {
        return {};
    }
    Dl_serinfo size;
    if (dlinfo(module, RTLD_DI_SERINFOSIZE, &size) != 0) return {};
    std::vector<char> buffer(size.dls_size);
    auto* paths = reinterpret_cast<Dl_serinfo*>(buffer.data());
    *paths = size;
    if (dlinfo(module, RTLD_DI_SERINFO, paths) != 0) return {};
    std::vector<std::string> folders;
    for (unsigned i = 0; i < paths->dls_cnt; ++i) folders.emplace_back(paths->dls_serpath[i].dls_name);
    return folders;
}

std::unique_ptr<platform::DynamicLibrary> LoadTrf32() {
    platform::PosixLibraryLoader loader;
    const std::string name = platform::PosixLibraryFileName(kLibrary);
    for (const std::string& folder : ModuleSearchPath()) {
        auto library = loader.Load((folder.empty() ? "." : folder) + "/" + name);
        if (library != nullptr) return library;
    }
    return loader.Load(kLibrary);
}

struct Binding {
    std::unique_ptr<platform::DynamicLibrary> library;
    Trf32Functions functions{};
    bool complete = false;
};

template <typename Function>
bool Find(platform::DynamicLibrary& library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(library.Symbol(name));
    return function != nullptr;
}

Binding* Bind() {
    auto* binding = new Binding;
    binding->library = LoadTrf32();
    if (binding->library == nullptr) return binding;
    platform::DynamicLibrary& l = *binding->library;
    Trf32Functions& f = binding->functions;
    binding->complete = Find(l, "dc_init", f.init) && Find(l, "dc_exit", f.exit) && Find(l, "dc_reset", f.reset) &&
                        Find(l, "dc_config_card", f.configCard) && Find(l, "dc_card_prohex", f.cardProHex) &&
                        Find(l, "dc_pro_commandlink", f.commandLink) && Find(l, "dc_beep", f.beep);
    return binding;
}

}  // namespace

const Trf32Functions* Trf32() {
    // Kept for the life of the process, like a library a DLL imports.
    static const Binding* const binding = Bind();
    return binding->complete ? &binding->functions : nullptr;
}

}  // namespace kestrel_t
