// The repeat engine (mrepeatengine.h).
#include "editors/timeviews/mrepeatengine.h"

#include "model/context/mcontext.h"
#include "model/data/mtransfermatrix.h"
#include "transport/time/imusicaltracks.h"

#include <cmath>

namespace repeatengine {

int32 barTicks (int32 numerator, int32 denominator)
{
	const auto n = int16 (numerator);
	const auto d = int16 (denominator);
	if (d == 0)
		return 1920;
	// Divides first: 6/8 gives 240 * 6 = 1440. A denominator above 1920 gives 0, which roundToBars
	// passes over.
	return (1920 / d) * n;
}

double roundToBars (double ticks, int32 bar)
{
	if (bar <= 0 || !std::isfinite (ticks))
		return ticks;
	const double whole = std::trunc (ticks / bar);
	const double rest = std::trunc (ticks - whole * bar);
	// With a bar of 1920, 1910 lacks 10 ticks and becomes 1920, while 1900 lacks 20 and stays. A
	// length of 5 becomes 0, which forEachCopy then refuses.
	if (rest < 15. || bar - rest < 15.)
		return std::floor (ticks / bar + 0.5) * bar;
	return ticks;
}

bool isMusicalTransfer (const MTransferMatrix& transfer)
{
	const int32 tracks = transfer.countTracks ();
	for (int32 i = 0; i < tracks; i++)
		if (MTransferTrack* track = transfer.getTrack (i); track && !track->isMusical ())
			return false;
	// A transfer without tracks is not musical.
	return tracks > 0;
}

int32 forEachCopy (const MTransferMatrix& transfer, int32 count, bool musical, MContext& context,
                   ISignatureTrack* signature, const std::function<bool (int32 index, double position)>& place)
{
	const double start = transfer.getLinearRange ().start;
	const double seconds = transfer.getLinearRange ().end - start;
	double ticks = transfer.getMusicalRange ().end - transfer.getMusicalRange ().start;
	if (count < 1 || !std::isfinite (start))
		return 0;
	if (musical && signature)
	{
		SignatureBarInfo bar;
		// A signature whose end is not after its start sets no limit; otherwise the material must
		// end within it, or its length stays unrounded.
		if (signature->ticksToBar (bar, transfer.getMusicalRange ().start) &&
		    (bar.signatureEnd <= bar.signatureStart || transfer.getMusicalRange ().end <= double (bar.signatureEnd)))
			ticks = roundToBars (ticks, barTicks (bar.numerator, bar.denominator));
	}
	// The negated comparisons refuse NaN as well.
	if (musical ? !(ticks > 0.) || !std::isfinite (ticks) : !(seconds > 0.) || !std::isfinite (seconds))
		return 0;
	double position = start;
	for (int32 i = 1; i <= count; i++)
	{
		// Ticks are added step by step, so copies follow tempo changes. Seconds are multiplied
		// from the start, so rounding errors do not add up.
		position = musical ? context.ticksToSeconds (context.secondsToTicks (position) + ticks) : start + i * seconds;
		if (!std::isfinite (position) || !place (i, position))
			return i - 1;
	}
	return count;
}

int32 forEachLoopCopy (double left, double right, double length,
                       const std::function<bool (double position, double copyLength)>& place)
{
	// The least length of 0.001 s keeps the loop from running on without end; NaN fails the test
	// too.
	if (!(length >= 0.001) || !std::isfinite (left) || !std::isfinite (right) || right <= left)
		return 0;
	int32 placed = 0;
	for (double p = left; p < right; p += length)
	{
		const double end = p + length;
		if (!place (p, end > right ? right - p : length))
			break;
		placed++;
	}
	return placed;
}

} // namespace repeatengine
