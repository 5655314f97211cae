// The two classes of the framework's audio utilities module that the system uses (the audio
// app component and the device selector), compiled without the rest of that module. The whole
// module would also pull in the plug-in processor and extra GUI modules, which nothing here uses
// and which cost every build tree minutes.
//
// Compiled with the framework's modules (no project warnings); like them it must be the first
// thing in its translation unit.

#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1

#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_utils/gui/juce_AudioDeviceSelectorComponent.cpp>
#include <juce_audio_utils/gui/juce_AudioAppComponent.cpp>

// The device selector's Bluetooth MIDI button refers to the pairing dialogue.
#if JUCE_LINUX || JUCE_BSD
 #include <juce_audio_utils/native/juce_linux_BluetoothMidiDevicePairingDialogue.cpp>
#endif
