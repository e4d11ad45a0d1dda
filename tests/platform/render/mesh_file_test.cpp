/*
 * Checks that a mesh survives being written as JSON and read back, that a folder of such files
 * fills the mesh library, and that a mesh can be drawn into a small picture. Built shapes go
 * through the encoder and then straight into the decoder or out to files on disk, while damaged
 * texts are handed to the decoder as literals. The library is reached through static calls, with
 * no instance for a test to own.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/mesh_file.h"
#include "platform/render/render_components.h"
#include "platform/render/thumbnail.h"

namespace {

using namespace engine::render;

TEST(MeshFile, ARoundTripKeepsTheMeshToATenthOfAMillimetre) {
    MeshData m = BuildWheel();
    m.Transform(glm::translate(glm::mat4(1.0f), {0.123456f, -2.0f, 7.5f}));
    MeshData back;
    std::string why;
    ASSERT_TRUE(DecodeMeshJson(EncodeMeshJson(m), back, &why)) << why;
    ASSERT_EQ(back.positions.size(), m.positions.size());
    ASSERT_EQ(back.indices, m.indices);
    ASSERT_EQ(back.colors.size(), m.colors.size());
    for (std::size_t i = 0; i < m.positions.size(); ++i) {
        EXPECT_NEAR(glm::length(back.positions[i] - m.positions[i]), 0.0f, 1e-4f);
        // Normals get twice the tolerance of positions.
        EXPECT_NEAR(glm::length(back.normals[i] - m.normals[i]), 0.0f, 2e-4f);
    }
    // Writing what was read gives the same text: the files are stable under regeneration.
    MeshData again;
    // The second text is compared with the first reread, not with the text of m, because the first
    // reading may already differ from m within the tolerances above.
    ASSERT_TRUE(DecodeMeshJson(EncodeMeshJson(back), again));
    EXPECT_EQ(EncodeMeshJson(again), EncodeMeshJson(back));
}

TEST(MeshFile, ADamagedFileIsRefusedWithAReason) {
    const char* cases[] = {
        "not json",
        "[1, 2, 3]",
        R"({"positions": [0, 0, 0, 1, 0], "indices": []})",                       // not whole vectors
        R"({"positions": [0, 0, 0, 1, 0, 0, 0, 1, 0], "indices": [0, 1, 3]})",   // index past the end
        R"({"positions": [0, 0, 0, 1, 0, 0, 0, 1, 0], "indices": [0, 1]})",      // not triangles
        R"({"positions": [0, 0, 0, 1, 0, 0, 0, 1, 0], "normals": [0, 1, 0], "indices": [0, 1, 2]})",
        R"({"positions": [0, 0, "x", 1, 0, 0, 0, 1, 0], "indices": [0, 1, 2]})",
        R"({"positions": [0, 0, 0, 1, 0, 0, 0, 1, 0], "indices": [0, 1, -2]})",
    };
    for (const char* text : cases) {
        MeshData m;
        // The output starts with a vertex in it, so the empty check below shows that a refusal
        // clears old data.
        m.positions.push_back({1, 2, 3});
        std::string why;
        EXPECT_FALSE(DecodeMeshJson(text, m, &why)) << text;
        EXPECT_FALSE(why.empty()) << text;
        EXPECT_TRUE(m.positions.empty()) << text;
    }
    // Normals may be left out: they are made from the faces.
    MeshData m;
    ASSERT_TRUE(DecodeMeshJson(R"({"positions": [0, 0, 0, 1, 0, 0, 0, 1, 0], "indices": [0, 1, 2]})", m));
    // The triangle lies in the plane z = 0, so its normal is (0, 0, 1) or (0, 0, -1); the absolute
    // value accepts either side.
    EXPECT_NEAR(std::abs(m.normals[0].z), 1.0f, 1e-5f);
}

TEST(MeshLibrary, ReadsTheMeshFilesOfAFolderAndSkipsADamagedOne) {
    const auto dir = std::filesystem::temp_directory_path() / "carsmash_mesh_folder_test";
    // Files left by an earlier run would be loaded too and change the count.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Each temporary stream closes at the end of its statement, so the text is on disk before
    // LoadFolder reads it.
    std::ofstream(dir / "test_folder_box.json") << EncodeMeshJson(BuildBox({1, 2, 3}));
    std::ofstream(dir / "test_folder_broken.json") << R"({"positions": [0, 0], "indices": [0]})";
    std::ofstream(dir / "box.json") << EncodeMeshJson(BuildSphere(1.0f));  // a built-in name stays built in
    const float builtInHeight = engine::MeshLibrary::Get("box")->bounds().size().y;
    // Three files, one loaded: the broken one and the one named like a built-in mesh do not count.
    EXPECT_EQ(engine::MeshLibrary::LoadFolder(dir), 1);
    const MeshData* box = engine::MeshLibrary::Get("test_folder_box");
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->bounds().size().y, 2.0f, 1e-4f);
    EXPECT_EQ(engine::MeshLibrary::Get("test_folder_broken"), nullptr);
    EXPECT_EQ(engine::MeshLibrary::Get("box")->bounds().size().y, builtInHeight);
    std::filesystem::remove_all(dir);
}

TEST(Thumbnail, FitsTheModelIntoThePictureOverAClearBackground) {
    const MeshData box = BuildBox({4, 1, 2});
    ThumbnailView view;
    view.width = 64;
    view.height = 32;
    const Image a = RenderThumbnail({{&box, glm::mat4(1.0f), {0.9f, 0.1f, 0.1f, 1}}}, view);
    ASSERT_EQ(a.width, 64);
    ASSERT_EQ(a.height, 32);
    EXPECT_EQ(a.At(0, 0).a, 0);
    EXPECT_EQ(a.At(63, 31).a, 0);
    const Rgba8 centre = a.At(32, 16);
    EXPECT_EQ(centre.a, 255);
    EXPECT_GT(centre.r, centre.g);
    // The model reaches close to the picture's margin on at least one axis.
    int left = 64, right = -1;
    for (int x = 0; x < 64; ++x)
        if (a.At(x, 16).a > 0) {
            left = std::min(left, x);
            right = std::max(right, x);
        }
    // A difference above 40 means the drawn pixels of row 16 span at least 42 of the 64 columns.
    EXPECT_GT(right - left, 40);
    // Same input, same pixels; moving the model does not move the picture.
    const Image b = RenderThumbnail({{&box, glm::translate(glm::mat4(1.0f), {10, 3, -2}), {0.9f, 0.1f, 0.1f, 1}}}, view);
    EXPECT_EQ(RenderThumbnail({{&box, glm::mat4(1.0f), {0.9f, 0.1f, 0.1f, 1}}}, view).rgba, a.rgba);
    int differ = 0;
    // This counts bytes, not pixels: of 64 * 32 * 4 = 8192 bytes, up to 7 may be off by more than
    // 2, which leaves room for float rounding after the move.
    for (std::size_t i = 0; i < a.rgba.size(); ++i) differ += std::abs(int(a.rgba[i]) - int(b.rgba[i])) > 2;
    EXPECT_LT(differ, 8);
    // Nothing to draw: an empty, transparent picture of the asked size.
    const Image none = RenderThumbnail({}, view);
    EXPECT_EQ(none.width, 64);
    EXPECT_EQ(none.At(32, 16).a, 0);
}

}  // namespace
