// qvWin: a plug-in that declares the Windows-only global handlers so that
// movies naming them load and run here; every handler succeeds and does
// nothing. Its object model and lifecycle are those of the parser plug-in on
// a smaller scale (plain counts: the host calls it on its one thread).
#pragma once

#include "xtras/interface/moa.h"

namespace qvwin {

constexpr moa::MoaID kClassId = moa::makeID ("7144B382-E155-12D6-8525-0359E436CF75");
constexpr uint32_t kTableRoom = 7550;

/** The plug-in object: one per instance the host makes. */
class QvWinXtra final : public moa::IMoaUnknown
{
public:
	/** The creation step: the host's code when the value service is missing,
	 * else the result of obtaining the utility service. */
	static moa::MoaError create (moa::IMoaCallback* callback, moa::IMoaMemory* memory, QvWinXtra** out);

	moa::MoaError queryInterface (const moa::MoaID* iid, void** out) override;
	uint32_t addRef () override;
	uint32_t release () override;

	moa::IMoaCallback* callback = nullptr;
	moa::IMoaMemory* memory = nullptr;
	moa::IMoaScriptValues* values = nullptr;
	moa::IMoaUtilities* utilities = nullptr;

private:
	uint32_t count = 1;
	void end ();
};

/** Objects (plug-in and interface objects) alive in the process. */
int32_t liveObjects ();

} // namespace qvwin
