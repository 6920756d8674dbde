/*
 * Converts between the value, kind and rate of a filter's record and the program's TTime. Both
 * directions go through makeDomain, which picks the time domain, so a record is read and written
 * by the same rules. Callers check a record with isValid before toTime, because the tick
 * conversion divides by its rate.
 */
#include "app/exchange/accessortime.h"

#include "model/root/mroot.h"

#include <cmath>

namespace AccessorTimes {

namespace {

bool accessorRateMatches (double rate, double wanted)
{
	// The tolerance lets exact broadcast rates match their rounded names: 30000/1001 is about
	// 29.97003 and matches 29.97.
	return rate == wanted || std::fabs (rate - wanted) < 0.001;
}

} // namespace

TTimeDomain makeDomain (int32 kind, double rate, MRoot* root)
{
	switch (kind)
	{
		case 1:
		{
			static constexpr struct
			{
				double rate;
				int32 type;
			} kFrameRates[] = {{24., TTimeDomain::kFrames24},       {25., TTimeDomain::kFrames25},
			                   {30., TTimeDomain::kFrames30},       {29.97, TTimeDomain::kFrames2997},
			                   {23.976, TTimeDomain::kFrames23976}, {24.975, TTimeDomain::kFrames24975},
			                   {59.94, TTimeDomain::kFrames5994},   {60., TTimeDomain::kFrames60}};
			for (const auto& entry : kFrameRates)
				if (accessorRateMatches (rate, entry.rate))
					return TTimeDomain (entry.type, 0);
			break;
		}
		case 2:
			if (accessorRateMatches (rate, 30.))
				return TTimeDomain (TTimeDomain::kFrames30Drop, 0);
			if (accessorRateMatches (rate, 29.97))
				return TTimeDomain (TTimeDomain::kFrames2997Drop, 0);
			break;
		case 3:
			return TTimeDomain (TTimeDomain::kSamples, rate);
		case 4:
			if (root)
				return TTimeDomain (root->getTempoTrackInterface (), root->getSignatureTrackInterface ());
			break;
		default:
			break;
	}
	return TTimeDomain ();
}

bool isValid (const Exchange::AccessorTime* record)
{
	if (!record || !std::isfinite (record->value))
		return false;
	// Frame kinds need no rate check, since a rate that matches nothing falls back to seconds in
	// makeDomain.
	if (record->kind == 3 || record->kind == 4)
		return std::isfinite (record->rate) && record->rate > 0;
	return true;
}

TTime toTime (const Exchange::AccessorTime& record, MRoot* root)
{
	TTimeDomain domain = makeDomain (record.kind, record.rate, root);
	double value = record.value;
	// At 960 ticks per quarter a value of 1920 becomes 1920 * 480 / 960 = 960. The domain is
	// tested too, because without a root kind 4 yields seconds and the value must stay unscaled.
	if (domain.getType () == TTimeDomain::kTicks && record.kind == 4)
		value = value * 480. / record.rate;
	return TTime (domain, value);
}

void fromTime (const TTime& time, Exchange::AccessorTime& record, MRoot* root)
{
	if (record.kind < 0)
	{
		const TTimeDomain& own = time.getDomain ();
		record.value = time.getValue ();
		const int32 type = own.getType ();
		// The rate is the inverse of the period: 0.04 seconds per frame gives 25. The musical and
		// seconds branches below overwrite it.
		record.rate = own.getPeriod () > 0 ? 1. / own.getPeriod () : 1.;
		if (TTimeDomain::isMusicalType (type))
		{
			record.kind = 4;
			record.rate = 480.;
			// Bars are converted to ticks over the same tempo and signature tracks, as the record
			// has no kind for bars.
			if (type == TTimeDomain::kBars)
				record.value = time.valueIn (TTimeDomain (own.getTempoTrack (), own.getSignatureTrack ()));
		}
		else if (type == TTimeDomain::kSeconds)
		{
			record.kind = 0;
			record.rate = 1.;
		}
		else if (type >= TTimeDomain::kFrames24 && type <= TTimeDomain::kFrames30)
			record.kind = 1;
		else if (TTimeDomain::isDropFrame (type))
			record.kind = 2;
		else if (type == TTimeDomain::kSamples)
			record.kind = 3;
		return;
	}
	record.value = time.valueIn (makeDomain (record.kind, record.rate, root));
}

void reinterpretImportFrames (Exchange::AccessorTime& record, int32 frameRateCode, MRoot* root)
{
	const int32 type = makeDomain (record.kind, record.rate, root).getType ();
	// This range test relies on the order of the time-domain constants.
	auto isVideoRate = [] (int32 t) { return t >= TTimeDomain::kFrames2997 && t <= TTimeDomain::kFrames30Drop; };
	if (type == frameRateCode || !isVideoRate (type) || !isVideoRate (frameRateCode))
		return;
	// The frame count is kept and its duration changes: 300 frames recorded at 30 become about
	// 10.01 seconds for a 29.97 target.
	TTime target (TTimeDomain (frameRateCode, 0), record.value);
	record.value = target.seconds ();
	record.rate = 1.;
	record.kind = 0;
}

} // namespace AccessorTimes
