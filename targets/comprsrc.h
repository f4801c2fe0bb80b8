// The resource compiler driver: at the end of every module each resource file it names is
// compiled by the target's resource compiler into an object that the module then links like an
// object named by a link directive. A target without a resource compiler refuses the file.
#pragma once

#include <string>

namespace kqc {

/// One resource file of the current module.
class tresourcefile {
  public:
    explicit tresourcefile(const std::string& name) : file_name(name) {}
    virtual ~tresourcefile() = default;

    /// Runs the target's resource compiler on the file (in script mode, or when the compiler is
    /// missing, 9021, or fails, 9013 or 9014, its call goes into the assemble-and-link script)
    /// and enters the object it makes in the module's link list.
    virtual void compile();

    std::string file_name;
};

/// Compiles and takes out every resource file of the current module; on a target without a
/// resource compiler each is error 2053.
void compile_resource_files();

} // namespace kqc
