# Warnings are errors in our own code only; third-party headers come in as system includes.
function(orbelin_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Werror
        -Wno-error=deprecated-declarations
        # GCC's optimiser reports std::variant copies as maybe-uninitialized at -O2/-O3
        # (false positives); kept as warnings so a Release build still builds.
        $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
endfunction()
