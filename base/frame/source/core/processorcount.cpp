#include "core/processorcount.h"

#include "core/sysprocessors.h"

ProcessorCount::ProcessorCount () : total_ (0), available_ (0)
{
	sysProcessorCounts (total_, available_);
}
