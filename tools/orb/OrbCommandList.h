// The orb subcommands, one line each, in the order of 'orb --help'. ORB_COMMAND(Name) stands for the
// function `orb::Run orb::AddName(CLI::App& orb)` of tools/orb/orb_<name>.cpp (see OrbCommand.h), which
// adds the subcommand named Name in lower case (a run of it builds only that one).
// Read by OrbCommand.h (declarations) and orb_main.cpp (the table), which define ORB_COMMAND before
// each inclusion: no include guard.

// URL values and their conversions.
ORB_COMMAND(Url)
ORB_COMMAND(Path2Url)
ORB_COMMAND(Url2Path)
ORB_COMMAND(VaultId)
ORB_COMMAND(Merge)

// Streams through the registered vault sites.
ORB_COMMAND(Sites)
ORB_COMMAND(Cp)
ORB_COMMAND(Cat)
ORB_COMMAND(Put)
ORB_COMMAND(Append)
ORB_COMMAND(Mcp)
ORB_COMMAND(Size)
ORB_COMMAND(Md5)
ORB_COMMAND(Check)
ORB_COMMAND(Query)
ORB_COMMAND(Rm)
ORB_COMMAND(Local)
ORB_COMMAND(Lstor)
ORB_COMMAND(Fd)
ORB_COMMAND(Cache)
ORB_COMMAND(Capture)

// The tool itself.
ORB_COMMAND(Help)
ORB_COMMAND(Completion)
