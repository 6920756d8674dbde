// EqResponseCurve: the filter of one equaliser band and its frequency
// response. From a band type, a frequency, a gain in dB and a normalised
// width (0 to 1) it designs biquad coefficients (or the taps of a
// linear-phase FIR low-pass) at a sample rate, evaluates the complex
// response on a logarithmic frequency grid for the EQ displays, and can
// filter a block in place.
#pragma once

#include "core/ftypes.h"

#include <complex>
#include <vector>

/** Coefficients follow y[n] = (sum b_k x[n-k] - sum_{k>=1} a_k y[n-k]) / a0;
 * every recursive design ends with a0 = 1.
 *
 * Band types of update: 0 resonator, 1 peak (analog prototype with band-edge
 * gain), 2 high shelf and 3 low shelf (analog prototypes), 4 high-pass and
 * 5 low-pass whose sharpness follows the gain value, 6 high-pass and 7
 * low-pass with Q, 8 peak with prescribed Nyquist gain, 9 to 11 high and 12
 * to 14 low shelves in three slope variants; other types leave the
 * coefficients as they are. The band-edge constructor also designs 16 to 22,
 * and 15 (the FIR low-pass).
 *
 * Threads: one thread at a time. process allocates nothing, locks nothing
 * and makes no system call once the curve is designed (the audio thread may
 * run it after update); the setters, update and computeResponse belong to
 * the thread that owns the curve (the display's: main). */
class EqResponseCurve
{
public:
	using Complex = std::complex<double>;

	/** Numerator order N and denominator order M; flat coefficients. */
	EqResponseCurve (int32 numeratorOrder = 2, int32 denominatorOrder = 2);
	/** Type 15: a FIR low-pass of taps taps, cut off at upper. Other types:
	 * a biquad from the band edges lower..upper (Hz). */
	EqResponseCurve (int32 type, int32 taps, double lower, double upper, double sampleRate);

	/** Each value that differs is applied (the frequency at most
	 * sampleRate / 2 - 50); anything changed marks the curve dirty; then
	 * update. */
	void setBand (int32 type, float frequency, float gain, float width);
	void setType (int32 type);
	void setFrequency (float frequency);
	void setGain (float gain);
	void setWidth (float width);
	/** Recomputes active; does not mark the curve dirty. */
	void setEnabled (bool on);
	void setSampleRate (double rate);
	/** When dirty: clears the flag and designs the current type. */
	void update ();

	/** count responses from low to high Hz on a logarithmic grid
	 * (low * (high / low)^(k / (count - 1))), each the quotient of the
	 * numerator and the negated denominator polynomials in ascending powers
	 * of e^jw, that is -conj (H): its magnitude is |H|. minimum and maximum
	 * get the extremes of the magnitudes. Nothing happens with fewer than
	 * two points, no output or a rate that is not positive. A zero
	 * denominator gives the largest float in both parts. */
	void computeResponse (Complex* out, int32 count, float& minimum, float& maximum, double low, double high);
	/** The stored response value at the angle given by its cosine and sine. */
	Complex responseAt (double cosine, double sine);

	void setNumerator (const double* values);
	void setDenominator (const double* values);
	/** Filters in place: structure 1 recursive, 0 FIR; false otherwise. */
	bool process (float* samples, int32 count);
	/** Copies numeratorLength samples into the input history. */
	void setHistory (const float* samples);
	/** Entries 0 .. h - 1 get samples h .. 1, entries h .. 2h - 1 samples
	 * 0 .. h - 1, the last entry sample h (h = numeratorLength / 2). */
	void primeHistoryMirrored (const float* samples);

	const std::vector<double>& getNumerator () const { return numerator; }
	const std::vector<double>& getDenominator () const { return denominator; }
	int32 getType () const { return type; }
	float getFrequency () const { return frequency; }
	float getGain () const { return gain; }
	float getWidth () const { return width; }
	double getSampleRate () const { return sampleRate; }
	int32 getStructure () const { return structure; }
	bool isEnabled () const { return enabled; }
	bool isDirty () const { return dirty; }
	bool isActive () const { return active; }
	const std::vector<float>& getInputHistory () const { return inputHistory; }

private:
	void setOrders (int32 numeratorOrder, int32 denominatorOrder);
	void makeFlat ();
	void updateActive ();
	void design ();
	void designResonator ();
	void designPeak ();
	void designAnalogShelf ();
	void designCut ();
	void designPassWithQ ();
	void designNyquistPeak ();
	void designShelf ();
	void designBandEdges (int32 bandType, double lower, double upper);
	void designFirLowPass (int32 taps, double upper);
	/** The six coefficients divided by a0 (a0 = 1 after). */
	void normalise ();
	void refreshCaches ();

	std::vector<double> numerator;
	std::vector<double> denominator;
	double sampleRate = 44100.;
	double topFrequency = 18000.;
	double bottomFrequency = 50.;
	double minimumWidth = 0.33;
	double widthScale = 36.;
	double minimumGain = -24.;
	double maximumGain = 24.;
	float frequency = 0.f;
	float width = 0.f;
	float gain = 0.f;
	int32 numeratorLength = 3;
	int32 numeratorOrder = 2;
	int32 denominatorOrder = 2;
	int32 type = -1;
	int32 structure = 1;
	std::vector<float> inputHistory;
	float outputHistory[2] = {0.f, 0.f};
	std::vector<Complex> numeratorCache;
	std::vector<Complex> negatedDenominatorCache;
	bool enabled = false;
	bool dirty = true;
	bool active = false;
};

/** The four bands of the channel EQ as its display draws them and its
 * processor filters them, from the bands' values: the filter kind of band
 * b's type value (0 for a type the band has not), the gain in dB of the
 * normalized gain (-24 to +24) and the width of the normalized Q. */
namespace ChannelEqBand {
int32 kind (int32 band, int32 type);
inline float gain (float normalized)
{
	return (normalized - 0.5f) * 2.f * 24.f;
}
inline float width (float normalized)
{
	return (normalized * 11.7f + 0.3f) / 12.f;
}
} // namespace ChannelEqBand
