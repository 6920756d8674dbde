// Every variant of a module that this machine can run, for tests and benchmarks:
// the factories are handed descriptions of this processor with fewer features.
// Not for the audio thread (allocates).
#pragma once

#include "optimaudio/basemodule.h"
#include "optimaudio/processorinfo.h"

#include <memory>
#include <string>
#include <vector>

// Descriptions of this processor with the feature sets the factories test: none,
// SSE, SSE and SSE2, and those with SSE3; only those the processor has.
inline std::vector<ProcessorInfo> supportedProcessorProfiles ()
{
	const ProcessorInfo real;
	struct Features
	{
		uint32 ecx, edx;
	};
	const Features sets[] = {{0, 0},
	                         {0, ProcessorInfo::kEdxSSE},
	                         {0, ProcessorInfo::kEdxSSE | ProcessorInfo::kEdxSSE2},
	                         {ProcessorInfo::kEcxSSE3, ProcessorInfo::kEdxSSE | ProcessorInfo::kEdxSSE2}};
	std::vector<ProcessorInfo> profiles;
	for (const Features& f : sets)
	{
		if ((real.featureFlagsEcx & f.ecx) != f.ecx || (real.featureFlagsEdx & f.edx) != f.edx)
			continue;
		ProcessorInfo p = real;
		p.featureFlagsEcx = f.ecx;
		p.featureFlagsEdx = f.edx;
		profiles.push_back (p);
	}
	return profiles;
}

template <class Module>
struct ModuleReleaser
{
	void operator() (Module* m) const { m->release (); }
};

template <class Module>
using ModuleRef = std::unique_ptr<Module, ModuleReleaser<Module>>;

// One module per distinct variant (by optimization level) this machine runs,
// the generic one first.
template <class Module>
std::vector<ModuleRef<Module>> everyVariant (Module* (*factory) (const ProcessorInfo&))
{
	std::vector<ModuleRef<Module>> modules;
	for (const ProcessorInfo& p : supportedProcessorProfiles ())
	{
		ModuleRef<Module> m (factory (p));
		bool seen = false;
		for (const auto& other : modules)
			seen = seen || other->getOptimizationLevel () == m->getOptimizationLevel ();
		if (!seen)
			modules.push_back (std::move (m));
	}
	return modules;
}

inline std::string variantName (BaseModule& m)
{
	return "variant of level " + std::to_string (m.getOptimizationLevel ());
}
