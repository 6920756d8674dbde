// The mixer link group's setup dialog: the skin template "ChannelLinkSetup"
// bound to the group's controller (PMixerGroupController), run modally as a
// standard dialog. The start-up hook "PMixerGroupSetup" installs it as the
// controller's setup runner (PMixerGroupController::setSetupRunner).
//
// Main thread only.
#pragma once

class PMixerGroupController;

/** Runs "ChannelLinkSetup" with the controller; true when confirmed (the
 * dialog then sends the controller "modal apply"), false when cancelled or
 * when the template cannot be built. */
bool runLinkSetupDialogFor (PMixerGroupController& controller);
