// A BINA animation read from a file, sampled on every channel at a few times, then freed.
#include "FuzzSupport.h"
#include "mesh/SkinMeshAnimation.h"

// Loads the input once and, if that succeeds, samples it twenty times, four channels by five
// times, with LinkFieldList shared by the loading, the sampling and the final freeing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name = qvfuzz::WriteInput("models\\fuzz\\animations\\clip.bin", data, size);
    strSkinMeshAnimation animation;
    ResetAnimationRecord(&animation);
    if (ESkinMeshAnimation::Load_Animation_From_Bin_File(&LinkFieldList, name.c_str(), &animation)) {
        for (int index = 0; index < 4; ++index)
            for (double time : {-1.0, 0.0, 0.37, 1.0, 1e300}) {
                // Channels 1 and 3 loop while 0 and 2 do not, so the negative and the huge time
                // meet both modes.
                strSkinMeshChannel channel{};
                channel.iChannel = index;
                channel.bLoop = index % 2;
                channel.dTime = time;
                ResetAllLinkFields(LinkFieldList);
                ESkinMeshAnimation::Sample(&animation, &channel);
            }
        ESkinMeshAnimation::Free(&animation);
    }
    // Outside the if, so this also runs after a failed load.
    FreeAllLinkFields(&LinkFieldList);
    qvfuzz::ClearLogs();
    return 0;
}
