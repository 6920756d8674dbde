/*
 * Snapshots three panner values in note and has moved compare the panner with them, which reports
 * nothing until a note with a panner was made.
 */
#include "mixer/kpxpanmark.h"

#include "devices/ports/pdevicenode.h"
#include "values/uvalue.h"

#include <cmath>

namespace {

constexpr const char8* kPanPaths[] = {"panX", "panX2", "stereoPanType"};

/** The panner's value at that path, normalised; negative without one. */
float panValueOf (PDeviceNode& panner, const char8* path)
{
	UValue* value = panner.getValueByPath (path);
	return value ? value->getNormalized () : -1.0f;
}

} // namespace

void KpxPanMark::note (PDeviceNode* panner)
{
	known = panner != nullptr;
	for (int i = 0; i < kCount; i++)
		noted[i] = panner ? panValueOf (*panner, kPanPaths[i]) : -1.0f;
}

bool KpxPanMark::moved (PDeviceNode* panner) const
{
	// A panner not flagged as touched counts as unmoved, even where its values differ from the
	// noted ones.
	if (!known || !panner || !panner->isTouched ())
		return false;
	// A path without a value reads -1 both times and so never counts as a move.
	for (int i = 0; i < kCount; i++)
		if (std::fabs (panValueOf (*panner, kPanPaths[i]) - noted[i]) > 1e-6f)
			return true;
	return false;
}
