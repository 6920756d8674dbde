// Test support: installs one variant of the sample kernels as the process-wide
// converter for a test's life and puts the previous one back.
#pragma once

#include "optimaudio/processorprofiles.h"
#include "optimaudio/staticintfloatconverter.h"

namespace audiotest {

class KernelScope
{
public:
	/** generic: the reference variant; else the fastest this machine runs. */
	explicit KernelScope (bool generic = true)
	: previous (StaticIntFloatConverter::sIntFloatConverter),
	  mine (generic ? createIntFloatConverter (supportedProcessorProfiles ().front ()) : createIntFloatConverter ())
	{
		StaticIntFloatConverter::sIntFloatConverter = mine;
	}
	~KernelScope ()
	{
		StaticIntFloatConverter::sIntFloatConverter = previous;
		mine->release ();
	}
	KernelScope (const KernelScope&) = delete;
	KernelScope& operator= (const KernelScope&) = delete;

	IntFloatConverter* kernels () const { return mine; }

private:
	IntFloatConverter* previous;
	IntFloatConverter* mine;
};

} // namespace audiotest
