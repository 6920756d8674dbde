/*
 * Fills a ProcessorInfo from CPUID leaves 0 and 1 and answers two questions about AVX support. The
 * constructor goes through identify, which resets the fields before the two reads, so a build
 * without x86 support keeps the reset values. The two free functions do not look at those stored
 * words: they ask the compiler's own processor tests.
 */
#include "optimaudio/processorinfo.h"
#include "optimaudio/basemodule.h"

#include <cstring>

#if VD_OPTIMAUDIO_X86
#include <cpuid.h>
#endif

ProcessorInfo::ProcessorInfo ()
{
	identify ();
}

void ProcessorInfo::clear ()
{
	std::memset (vendor, 0, sizeof (vendor));
	// These 12 characters fill all but the last byte, which the memset above has left as the
	// terminator.
	std::memcpy (vendor, "undetermined", 12);
	highestLeaf = 0;
	versionWord = 0;
	miscWord = 0;
	featureFlagsEcx = 0;
	featureFlagsEdx = 0;
}

void ProcessorInfo::readVendor ()
{
#if VD_OPTIMAUDIO_X86
	unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
	__cpuid (0, eax, ebx, ecx, edx);
	highestLeaf = static_cast<int32> (eax);
	// The vendor text lies in EBX, EDX, ECX, each in memory byte order.
	char text[13] = {};
	std::memcpy (text, &ebx, 4);
	std::memcpy (text + 4, &edx, 4);
	std::memcpy (text + 8, &ecx, 4);
	std::memcpy (vendor, text, sizeof (vendor)); // a zero byte inside ends the text there
#endif
}

void ProcessorInfo::readFeatures ()
{
#if VD_OPTIMAUDIO_X86
	unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
	__cpuid (1, eax, ebx, ecx, edx);
	versionWord = eax;
	miscWord = ebx;
	featureFlagsEcx = ecx;
	featureFlagsEdx = edx;
#endif
}

int32 ProcessorInfo::identify ()
{
	clear ();
	readVendor ();
	readFeatures ();
	return 0;
}

bool processorHasAvx2 ()
{
#if VD_OPTIMAUDIO_X86
	// Fills the compiler's feature table in case this runs before static constructors; repeating
	// it does no harm.
	__builtin_cpu_init ();
	return __builtin_cpu_supports ("avx2");
#else
	return false;
#endif
}

bool processorHasFullSpeedAvx512 ()
{
#if VD_OPTIMAUDIO_X86
	__builtin_cpu_init ();
	// One missing subset is enough for false: a processor with avx512f, bw and vl but without
	// vbmi2 is turned down.
	return processorHasAvx2 () && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512bw") &&
	       __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512vbmi") &&
	       __builtin_cpu_supports ("avx512vbmi2");
#else
	return false;
#endif
}
