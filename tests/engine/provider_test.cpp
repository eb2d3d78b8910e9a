// The dataset's provider support through the real engine: statements with and without a result
// set, and a transaction that a provider starts and rolls back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "dump.h"
#include "engine/xbecnnct.h"
#include "engine/xbequery.h"
#include "enginetest.h"
#include "index_counters.h"
#include "testsupport.h"

namespace fs = std::filesystem;

namespace {

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().filename().string()] = bytes.str();
  }
  return files;
}

// The names of the files that differ between two snapshots (or exist in only one). An index
// file's change counter is not compared: a rollback moves it on rather than putting it back.
std::vector<std::string> Changed(const std::map<std::string, std::string>& got,
                                 const std::map<std::string, std::string>& was) {
  const auto a = testsupport::WithoutIndexChangeCounters(got);
  const auto b = testsupport::WithoutIndexChangeCounters(was);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : a)
    if (!b.count(name) || b.at(name) != bytes) names.push_back(name);
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) names.push_back(name);
  return names;
}

class Provider : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FIXTURES();
    testsupport::CopyFixture("ntx", dir_.path());
    const enginetest::Dump dump =
        enginetest::ReadDump((testsupport::FixturesDir() / "expected" / "people.txt").string());
    for (const auto& r : dump.records)
      if (!r.deleted && TrimRight(r.values[2]) == "CURITIBA") curitiba_.push_back(std::stoi(r.values[0]));
    ASSERT_FALSE(curitiba_.empty());

    connection_ = new TXbeConnection(&form_);
    connection_->SetName("Dados");
    connection_->SetConnectPath(dir_.str());
    // The provider's dataset: the table over which a provider runs its statements (NTX tables
    // take their type from a table component; a query knows NTX only on a dictionary).
    dataSet_ = enginetest::UpdaterTable(&form_, "Pessoas", "Dados", "people", false).release();
    ASSERT_EQ(dataSet_->XbeConnection(), connection_);
    query_ = new TXbeQuery(&form_);
    query_->SetName("Consulta");
    query_->XbeTableOptions().SetXbeLockType(Compatible);
    query_->XbeTableOptions().SetXbeCharType(OEM);
    query_->XbeTableOptions().SetXbeRightsCheck(false);
    query_->SetSourceTableType(ttXbeDefault);
    query_->SetDatabaseName("Dados");
    ASSERT_EQ(query_->XbeConnection(), connection_);
  }

  static std::vector<int> Codes(db::TDataSet& d) {
    std::vector<int> codes;
    for (d.First(); !d.Eof(); d.Next()) codes.push_back(d.FieldByName("CODIGO")->AsInteger());
    std::sort(codes.begin(), codes.end());
    return codes;
  }

  classes::TComponent form_{nullptr};
  testsupport::TempDir dir_;
  std::vector<int> curitiba_;
  TXbeConnection* connection_ = nullptr;  // owned by the form
  TXbeTable* dataSet_ = nullptr;    // owned by the form
  TXbeQuery* query_ = nullptr;
};

TEST_F(Provider, StatementsWithAndWithoutAResultSet) {
  db::TParams params;
  params.CreateParam(db::ftString, "c", db::TParamType::ptInput)->SetAsString("CURITIBA");
  db::TDataSet* result = nullptr;
  dataSet_->ProviderExecuteStatement("SELECT * FROM people WHERE cidade = :c", &params, &result);
  ASSERT_NE(result, nullptr);
  std::unique_ptr<db::TDataSet> owned(result);
  EXPECT_TRUE(result->Active());
  std::vector<int> expected = curitiba_;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Codes(*result), expected);
  owned.reset();

  EXPECT_EQ(dataSet_->ProviderExecuteStatement("UPDATE people SET qtd = 7 WHERE cidade = :c", &params, nullptr),
            static_cast<int>(curitiba_.size()));
  EXPECT_EQ(dataSet_->ProviderExecuteStatement("DELETE FROM people WHERE qtd = 7", nullptr, nullptr),
            static_cast<int>(curitiba_.size()));
}

TEST_F(Provider, ARolledBackTransactionLeavesTheFilesAsTheyWere) {
  connection_->SetIsConnected(true);
  dataSet_->IndexFiles().Add("peonom.ntx");
  dataSet_->IndexFiles().Add("peocod.ntx");
  dataSet_->Open();
  const auto before = Contents(dir_.path());
  EXPECT_FALSE(dataSet_->ProviderInTransaction());
  dataSet_->ProviderStartTransaction();
  EXPECT_TRUE(dataSet_->ProviderInTransaction());

  dataSet_->First();
  dataSet_->Edit();
  dataSet_->FieldByName("NOME")->SetAsString("TROCADO NA TRANSACAO");
  dataSet_->Post();
  dataSet_->Next();
  dataSet_->Delete();
  dataSet_->Append();
  dataSet_->FieldByName("CODIGO")->SetAsInteger(1);
  dataSet_->FieldByName("NOME")->SetAsString("NOVO");
  dataSet_->Post();
  EXPECT_FALSE(Changed(Contents(dir_.path()), before).empty());

  dataSet_->ProviderEndTransaction(false);
  EXPECT_FALSE(dataSet_->ProviderInTransaction());
  dataSet_->Close();
  EXPECT_EQ(Changed(Contents(dir_.path()), before), std::vector<std::string>{});

  // Committed, the change stays.
  dataSet_->Open();
  dataSet_->ProviderStartTransaction();
  dataSet_->First();
  dataSet_->Edit();
  dataSet_->FieldByName("NOME")->SetAsString("TROCADO E GRAVADO");
  dataSet_->Post();
  dataSet_->ProviderEndTransaction(true);
  dataSet_->Close();
  EXPECT_EQ(Changed(Contents(dir_.path()), before), (std::vector<std::string>{"peonom.ntx", "people.dbf"}));
}

// The engine's SQL statements and the live cursors they give do not join the connection's
// transaction yet: their writes stay after a rollback. Enable this test when they do.
TEST_F(Provider, StatementsAndLiveQueriesJoinTheTransaction) {
  connection_->SetIsConnected(true);
  const auto before = Contents(dir_.path());
  dataSet_->ProviderStartTransaction();
  dataSet_->ProviderExecuteStatement("UPDATE people SET nome = 'TROCADO' WHERE cidade = 'CURITIBA'", nullptr, nullptr);
  dataSet_->ProviderExecuteStatement("DELETE FROM people WHERE qtd > 5000", nullptr, nullptr);
  dataSet_->ProviderExecuteStatement("INSERT INTO people (codigo, nome) VALUES (1, 'NOVO')", nullptr, nullptr);
  query_->SQL().SetText("SELECT * FROM people WHERE codigo = 375975");
  query_->SetRequestLive(true);
  query_->IndexFiles().Add("peonom.ntx");
  query_->Open();
  ASSERT_FALSE(query_->IsEmpty());
  query_->Edit();
  query_->FieldByName("NOME")->SetAsString("EDITADO NA TRANSACAO");
  query_->Post();
  query_->Close();
  EXPECT_FALSE(Changed(Contents(dir_.path()), before).empty());
  dataSet_->ProviderEndTransaction(false);
  EXPECT_EQ(Changed(Contents(dir_.path()), before), std::vector<std::string>{});
}

}  // namespace
