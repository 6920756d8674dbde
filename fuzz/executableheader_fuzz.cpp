// A plug-in bundle's executable as anyone left it: its processor type read
// from the first bytes of the file (an ELF header, or anything else).
//
// Input: the file's first bytes (the reader is handed at most 64).
#include "fuzztarget.h"

#include "core/sysdynlib.h"

#include <cstdio>
#include <cstring>

namespace executableheader_fuzz {

bool known (int32 type)
{
	switch (type)
	{
	case -1:
	case SysDynLib::kProcessorUnknown:
	case SysDynLib::kProcessorI386:
	case SysDynLib::kProcessorArm:
	case SysDynLib::kProcessorPowerPC:
	case SysDynLib::kProcessorX86_64:
	case SysDynLib::kProcessorArm64:
	case SysDynLib::kProcessorPowerPC64: return true;
	default: return false;
	}
}

int fuzzOne (const uint8_t* data, size_t size)
{
	// As the bundle's reader does: a buffer of 64 bytes, as many as the file had.
	uint8 header[64] = {};
	const int32 got = int32 (size < sizeof (header) ? size : sizeof (header));
	if (got > 0)
		std::memcpy (header, data, size_t (got));
	const int32 type = SysDynLib::executableProcessor (header, got);
	if (!known (type) || (got < 20 && type != -1))
		__builtin_trap ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// This program's own header, then the same header told as other machines.
	vdfuzz::Bytes own (64, 0);
	if (FILE* in = std::fopen ("/proc/self/exe", "rb"))
	{
		own.resize (std::fread (own.data (), 1, own.size (), in));
		std::fclose (in);
	}
	if (own.size () < 20)
		return;
	seeds.push_back (own);
	const struct
	{
		uint8 elfClass, data;
		uint16 machine;
	} variants[] = {{1, 1, 3}, {1, 1, 40}, {1, 2, 20}, {2, 2, 21}, {2, 1, 183}, {2, 1, 62}, {2, 1, 999}, {3, 1, 62}};
	for (const auto& v : variants)
	{
		vdfuzz::Bytes header = own;
		header[4] = v.elfClass;
		header[5] = v.data;
		header[v.data == 2 ? 19 : 18] = uint8 (v.machine & 0xFF);
		header[v.data == 2 ? 18 : 19] = uint8 (v.machine >> 8);
		header[v.data == 2 ? 17 : 16] = 3; // a shared object
		header[v.data == 2 ? 16 : 17] = 0;
		seeds.push_back (header);
	}
	seeds.push_back (vdfuzz::Bytes (own.begin (), own.begin () + 19)); // one byte short
	const char* script = "#!/bin/sh\nexec true\n";
	seeds.emplace_back (script, script + std::strlen (script));
}

} // namespace executableheader_fuzz

VD_FUZZ_TARGET (executableheader, executableheader_fuzz::fuzzOne, executableheader_fuzz::writeSeeds)
