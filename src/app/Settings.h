// The global settings record: one plain set of switches and values that the whole
// program reads and writes in place. Console commands of the same name set the fields,
// so the names are the command names. Defaults are member initialisers: the record is
// constant-initialised and ready before any other code runs.
#pragma once

#include <cstdint>

static_assert(sizeof(bool) == 1, "switches are stored as single bytes (0 or 1)");

struct GameSettings {
    // Start-up, editor and gameplay state.
    bool bSkipEffects = false;            // texture scripts skip effect and grow lines, no sprites drawn
    bool bNoLight = false;                // software vertex processing: texture scripts skip grow lines
    bool bGameInProgress = false;         // a game is running; gates game update and player input
    bool Demo = false;                    // console only
    bool bMenuDisabled = false;           // the menu does not open
    std::int32_t Difficulty = 1;          // difficulty level
    bool bEditor = false;                 // editor mode of the shared engine code; never set by the game
    bool bEditorView = false;             // editor view variant, with bEditor
    bool bEditorActions = false;          // editor handling of actions, with bEditor
    bool LoadOneLevelTextureOnly = false; // meshes load one texture per level
    bool bEditorAmbient = false;          // editor ambient colours, with bEditor
    bool UseSkyLight = true;              // sky-light passes on

    // Audio (keys file and menu).
    bool sound = true;          // sound on
    float fSoundVolume = 0.8f;  // master volume 0..1
    bool bMusic = true;         // music on
    float fMusicVolume = 0.65f; // music volume 0..1
    bool bSubtitles = true;     // subtitles shown
    bool bEnemyVoicesN = true;  // enemy voices from "voices\EnemyVN\" when set, else "voices\EnemyV\"

    // Debug levels and displays.
    std::int32_t Debug = 0;             // debug level: extra console lines when non-zero
    std::int32_t SystemDebug = 0;       // allocation-counter messages when non-zero
    bool PrintPolygonCount = false;     // polygon counting and its on-screen page
    bool DrawCharacterPaths = false;    // draws character paths
    bool DrawPaths = false;             // draws the path graphs
    bool DrawFPS = false;               // frame-rate line on screen
    bool DrawCameraCoordinates = false; // console only
    bool DebugHeroLights = false;       // hero lighting debug
    std::int32_t DebugLights = 0;       // light debug page
    bool DebugVM = false;               // video-memory page
    bool DebugCharacters = false;       // character debug display and keys
    bool DebugPerformance = false;      // frame timing and the performance page
    bool DebugText = false;             // the display's debug lines ("God mode", "Full stamina")

    // Hero cheats.
    bool God = false;                  // the hero takes no damage (refused while hero 0 is active)
    bool mucha = false;                // free-flight mode of the hero
    float MuchaSpeed = 640.0f;         // free-flight speed
    bool DrawCompass = false;          // console only
    float CorpseDisappearTime = 30.0f; // console only
    bool FullStamina = false;          // stamina never runs out

    // The world to start with.
    char szStartWorld[80] = "worlds\\test.w"; // first world, unless StartMenu; set by runworld
    char szLevelScript[80] = "";              // level title of the level script chosen for a world
    bool StartMenu = false;                   // start with the menu instead of szStartWorld

    // Video options (launcher, save\video.cfg, menu) and render switches.
    bool bPostProcess = true;                   // post-processing on
    bool bDepthOfField = true;                  // depth of field, only with bPostProcess
    bool AOEnable = false;                      // ambient-occlusion pass
    bool bWaterReflection = true;               // water reflection pass
    bool DrawNotImportant = true;               // objects marked not important are drawn
    bool SingleSkyLight = false;                // one sky-light pass instead of several
    bool bSlideOption = true;                   // read by the hero's slide; forced to 1 by the video options
    bool DrawProjectors = false;                // projector lights and their shadow slots
    bool DrawShadows = true;                    // shadows
    bool DrawAnimatedShadows = true;            // shadows of skinned meshes
    bool bSoftShadows = true;                   // soft shadows in the shadow-caster passes
    bool bPointLightShadows = true;             // shadow maps and slots of point lights
    std::int32_t iShadowMapQuality = 0;         // 0 high, 1 medium, 2 low: shadow target sizes
    std::int32_t iWorldTextureQuality = 0;      // 0 high, 1 medium, 2 low: world mesh and grass textures
    std::int32_t iModelTextureQuality = 0;      // 0 high, 1 medium, 2 low: skinned-model textures and filter
    std::int32_t iWaterQuality = 0;             // 0 high, 1 medium, 2 low: water reflection texture size
    std::int32_t iVideoMemoryMB = 0;            // total video memory in MB
    std::int32_t iVideoMemoryTier = 0;          // 0 above 260 MB, 1 from 130 to 260 MB, 2 below 130 MB
    bool bVideoExtra = false;                   // further scene option of the video options and menu
    bool DrawDisplace = false;                  // displacement in the shadow-caster and sky-light passes
    bool UsePS30 = true;                        // console only
    bool AddFX = true;                          // particle effects may be added
    bool vorplinkad = false;                    // developer hot-keys of the player and the stick
    bool bShowPanel = true;                     // the on-screen panel is drawn
    bool DrawShadowcasterLitObjects = true;     // objects lit by shadow casters are drawn; saved with games
    bool DrawSkylightLitObjects = true;         // objects lit by the sky light are drawn; saved with games
    bool DrawCharacterTextures = true;          // skinned meshes are drawn with their textures
    float SkinmeshLightCoef = 1.0f;             // sky-light factor of skinned meshes
    float fSkinmeshAmbientCoef = 1.0f;          // ambient factor of skinned meshes
    bool PrintShakeScreenDistance = false;      // prints the camera-shake distance factor
    bool RecalculateSkyLightEveryFrame = false; // the sky projector is recomputed every frame
    bool bAnisotropic = false;                  // forces anisotropic filtering
    bool UpdateBezier = true;                   // bezier-moving objects are updated
    bool DrawStickMarkers = false;              // draws stick markers
    bool loadmodels = true;                     // console only
    bool UpdateModels = true;                   // skinned meshes and characters are updated
    bool UpdatePostacMgr = true;                // characters are updated
    bool raporttechs = false;                   // trace lines go to !techs.txt
    bool extractusedtextures = false;           // texture extraction report
    bool UpdateObjects = true;                  // engine objects are updated
    bool bUpdateFX = true;                      // particle effects are updated
    bool DrawFX = true;                         // particle effects are drawn
    bool DrawHandsLight = true;                 // console only
    bool DrawWorld = false;                     // console only
    bool RecalculateCamera = true;              // object visibility and occlusion are recomputed
    bool RecalculateSkyShadow = true;           // the sky shadow depth is re-rendered
    std::int32_t NumApprovedLights = 30;        // most lights that get shadow slots
    bool bPS30Present = false;                  // the device has pixel shader 3.0
    float LightPowerMultiplier = 1.0f;          // light power factor

    // Mouse and keys-file options.
    float fKeysValue = 0.2f;        // kept in the keys file only
    float fMouseSensitivity = 0.4f; // mouse sensitivity
    bool bInvertMouse = false;      // inverted vertical mouse
    float fMotionBlur = 1.0f;       // motion-blur factor

    // Render switches.
    bool WireFrame = false;             // wire-frame fill mode
    bool DrawSky = true;                // the sky is drawn
    bool DrawWater = true;              // water is drawn; saved with games
    bool DrawSprites = true;            // sprites are drawn
    bool DrawModels = true;             // skinned meshes are drawn
    bool DrawProjectors2 = true;        // second switch of the DrawProjectors command; nothing reads it
    bool DrawLights = true;             // console only
    float FontSizeCoef = 1.0f;          // console only
    bool bMultiSampleSupported = false; // 4x multisampling is available
    bool EnableAntialiasing = false;    // use 4x multisampling when available
    bool bMaterialMaps = true;          // per-material maps in the mesh passes
    bool bCubeMaps = true;              // cube environment textures in the mesh passes
    bool DrawDetail = true;             // detail textures in the mesh passes
    bool DrawTransparent = true;        // transparent meshes are drawn
    bool DrawTranslucent = true;        // console only
    bool bPS30Supported = false;        // result of the pixel-shader-3.0 test
    bool bDepthFormatsSupported = true; // result of the depth-format test
    bool raportsubsets = false;         // mesh subsets are reported to !subsets.txt
    bool raporttextures = false;        // textures are reported to !textures.txt
    bool RaportVariables = false;       // script-variable changes go to !variables.txt

    // Camera, screen and time.
    float FOV = 1.0f;                     // base field of view
    float fCurrentFOV = 1.0f;             // current field of view (weapon zoom, cut scenes)
    float fCameraFactor = 1.0f;           // factor on the camera's perspective field of view
    std::int32_t iDepthStencilFormat = 0; // depth/stencil format chosen at device creation
    std::int32_t screenheight = 480;      // back-buffer height in pixels
    std::int32_t screenwidth = 640;       // back-buffer width in pixels
    float fScaleX = 0.625f;               // screenwidth / 1024: factor of all 2D layout
    float fScaleY = 0.625f;               // screenheight / 768: factor of all 2D layout
    float SkinMeshSpeed = 1.0f;           // factor on skinned-mesh animation time
    float GlobalTimeSpeed = 1.0f;         // factor on the frame time of the whole game
    bool RaportUndefinedTextures = false; // writes UndefinedTextures.txt
    bool RaportDoubleTextures = false;    // writes DoubleTextures.txt

    // Shading switches of the menu's video page.
    bool SimpleShading = false;    // the simple lighting path
    bool DrawSpecular = true;      // specular term in the mesh passes
    bool DrawEnvironmental = true; // environment term in the mesh passes
};

extern constinit GameSettings g_Settings;
