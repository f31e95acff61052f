#!/usr/bin/env bash
# Builds, starts a private MariaDB, loads 10,000 and 100,000 generated
# installments (and the larger shops below) and prints the benchmark figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCR_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench_dataset bench_receber
cmake --build "$build" -j2 --target bench_reports bench_settlement
cmake --build "$build" -j2 --target bench_sales
cmake --build "$build" -j2 --target bench_refinancing
cmake --build "$build" -j2 --target bench_summaries bench_search

dbdir="$root/.bench"
port=$(bash "$root/scripts/mariadb-private.sh" start "$dbdir")
sql=(bash "$root/scripts/mariadb-private.sh" sql "$dbdir")
# The 1,000,000-row shop (about 800 MB) fits in memory: runs measure the
# program, not the disk.
"${sql[@]}" -e "SET GLOBAL innodb_buffer_pool_size = 1536 * 1024 * 1024"
for n in 10000 100000; do
  db=bench$n
  if [ "$("${sql[@]}" -N -e "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema='$db' AND table_name='receber'")" = 0 ] ||
     [ "$("${sql[@]}" -N -e "SELECT COUNT(*) FROM $db.receber")" != "$n" ]; then
    echo "loading $n installments into $db ..."
    "${sql[@]}" -e "DROP DATABASE IF EXISTS $db; CREATE DATABASE $db"
    "${sql[@]}" "$db" <"$root/data/schema.sql"
    /usr/bin/python3 "$root/scripts/gen_demo.py" --seed 7 --installments "$n" --today 2026-06-30 | "${sql[@]}" "$db"
  fi
done
# The open-installments listing prints only open rows: these two hold
# 10,000 and 100,000 generated installments with the settlement undone.
for n in 10000 100000; do
  db=benchopen$n
  if [ "$("${sql[@]}" -N -e "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema='$db' AND table_name='receber'")" = 0 ] ||
     [ "$("${sql[@]}" -N -e "SELECT COUNT(*) FROM $db.receber WHERE DataQuitacao IS NULL")" != "$n" ]; then
    echo "preparing $n open installments in $db ..."
    "${sql[@]}" -e "DROP DATABASE IF EXISTS $db; CREATE DATABASE $db"
    "${sql[@]}" "$db" <"$root/data/schema.sql"
    "${sql[@]}" "$db" -e "INSERT INTO configuracao SELECT * FROM bench100000.configuracao;
      INSERT INTO receber SELECT * FROM bench100000.receber ORDER BY Controle LIMIT $n;
      UPDATE receber SET DataQuitacao = NULL, Pago = NULL, NFCancelada = 'N',
        CodigoParcela = IF(CodigoParcela = -1, 1, CodigoParcela);"
  fi
done

# Settlements: 100,000 open installments with a cash book of 1,000,000
# rows, and the same with 10,000 rows. Each run settles 201 of them, so the
# databases are made afresh every time.
for cash in 1000000 10000; do
  db=benchpost$cash
  echo "preparing $db (100,000 installments, $cash cash rows) ..."
  "${sql[@]}" -e "DROP DATABASE IF EXISTS $db; CREATE DATABASE $db"
  "${sql[@]}" "$db" <"$root/data/schema.sql"
  "${sql[@]}" "$db" -e "INSERT INTO receber SELECT * FROM benchopen100000.receber;
    INSERT INTO funcionario SELECT * FROM bench100000.funcionario;
    INSERT INTO caixa (CodigoNota, CodigoCliente, Descricao, Data, Credito, Opcao, Tipo, Usuario,
      Tp, Condicao, Hora, Turno, especie, codigofilial, filial, es, valor, numeroautenticacao)
    SELECT seq % 90000, seq % 5000, 'CLIENTE', '2026-01-01' + INTERVAL (seq % 365) DAY,
      (seq % 1000) / 10, '2', 'CREDITO', 'CAIXA', '1', 'DINHEIRO', '10:00:00', '1',
      'Recebimento Crediario Dinheiro', 1, 'LOJA', 'E', (seq % 1000) / 10, seq
    FROM seq_1_to_$cash;"
done

# Sale cancellation: 100,000 installments, 1,000,000 cash rows and 500,000
# sold items (20,000 sales of 2,000 products). Made once: the bench leaves
# the rows as it found them.
db=benchsales
if [ "$("${sql[@]}" -N -e "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema='$db' AND table_name='itenssaida'")" = 0 ] ||
   [ "$("${sql[@]}" -N -e "SELECT (SELECT COUNT(*) FROM $db.itenssaida) = 500000 AND (SELECT COUNT(*) FROM $db.caixa) = 1000000 AND (SELECT COUNT(*) FROM $db.receber) = 100000")" != 1 ]; then
  echo "preparing $db (100,000 installments, 1,000,000 cash rows, 500,000 sold items) ..."
  "${sql[@]}" -e "DROP DATABASE IF EXISTS $db; CREATE DATABASE $db"
  "${sql[@]}" "$db" <"$root/data/schema.sql"
  "${sql[@]}" "$db" -e "INSERT INTO receber SELECT * FROM benchopen100000.receber;
    INSERT INTO produto (CodigoProduto, Descricao, Quantidade)
    SELECT seq, CONCAT('PRODUTO ', seq), 100 FROM seq_1_to_2000;
    INSERT INTO saida (Codigonota, Codigocliente, Cliente, Data, Total, Parcela, Descparcela,
      NFCancelada, tipopagamento)
    SELECT seq, seq % 5000, CONCAT('CLIENTE ', seq % 5000), '2026-01-01' + INTERVAL (seq % 365) DAY,
      250, 25, 'CREDIARIO 10X', 'N', 'CREDIARIO' FROM seq_1_to_20000;
    INSERT INTO itenssaida (Data, Codigoproduto, Produto, Preco, Qt, Codigonota, Codigocliente)
    SELECT '2026-01-01' + INTERVAL (seq % 365) DAY, 1 + seq % 2000, 'PRODUTO', 10, 1,
      1 + seq % 20000, seq % 5000 FROM seq_1_to_500000;
    INSERT INTO caixa (CodigoNota, CodigoCliente, Descricao, Data, Credito, Opcao, Tipo, Usuario,
      Tp, Condicao, Hora, Turno, especie, codigofilial, filial, es, valor, numeroautenticacao)
    SELECT seq % 90000, seq % 5000, 'CLIENTE', '2026-01-01' + INTERVAL (seq % 365) DAY,
      (seq % 1000) / 10, '2', 'CREDITO', 'CAIXA', '1', 'DINHEIRO', '10:00:00', '1',
      'Recebimento Crediario Dinheiro', 1, 'LOJA', 'E', (seq % 1000) / 10, seq
    FROM seq_1_to_1000000;"
fi

# Refinancing: 100,000 open installments, 120 of them of one client (code
# 900001) and without any mark. The bench undoes every refinancing it makes,
# the database is made afresh all the same.
db=benchrefin100000
echo "preparing $db (100,000 installments, 120 of one client) ..."
"${sql[@]}" -e "DROP DATABASE IF EXISTS $db; CREATE DATABASE $db"
"${sql[@]}" "$db" <"$root/data/schema.sql"
"${sql[@]}" "$db" -e "INSERT INTO receber SELECT * FROM benchopen100000.receber;
  INSERT INTO funcionario SELECT * FROM bench100000.funcionario;
  INSERT INTO filial SELECT * FROM bench100000.filial;
  INSERT INTO cliente SELECT * FROM bench100000.cliente;
  UPDATE receber SET TotalPg = NULL, valorcomjuros = NULL, NomeComputador = NULL,
    reffinan = NULL, datareffinan = NULL;
  UPDATE receber SET CodigoCliente = 900001, Nome = 'CLIENTE REFINANCIAMENTO', nfce = NULL
    ORDER BY Controle LIMIT 120;"

# Computing reports: 1,000,000 installments, 1,000,000 cash rows and 50,000
# payables made on the server from the sequence engine, with values drawn
# from hashes of the sequence number (the same rows every time). Dates run
# from 2022-01-01 to 2026-06-30; each sale (note) has four installments of
# one client (20,000 of them), about 70% settled. The benches only write to
# private scratch tables (the live list marks a few rows and puts them back), so it is made once.
db=bench1m
if [ "$("${sql[@]}" -N -e "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema='$db' AND table_name='pagar'")" = 0 ] ||
   [ "$("${sql[@]}" -N -e "SELECT (SELECT COUNT(*) FROM $db.receber) = 1000000 AND (SELECT COUNT(*) FROM $db.caixa) = 1000000 AND (SELECT COUNT(*) FROM $db.pagar) = 50000 AND (SELECT COUNT(*) FROM $db.configuracao) = 1 AND (SELECT COUNT(*) FROM $db.filial) = 1")" != 1 ]; then
  echo "preparing $db (1,000,000 installments, 1,000,000 cash rows, 50,000 payables) ..."
  "${sql[@]}" -e "DROP DATABASE IF EXISTS $db; CREATE DATABASE $db"
  "${sql[@]}" "$db" <"$root/data/schema.sql"
  "${sql[@]}" "$db" <<'SQL'
SET NAMES utf8mb4;
INSERT INTO configuracao (Controle, Nome, Endereco, Bairro, Numero, Cidade, Estado, Cep, Tel1,
  Cnpj, nomefantasia)
VALUES (1, 'LOJA MODELO CONFECÇÕES', 'RUA GOIÁS', 'CENTRO', '1250', 'DIVINÓPOLIS', 'MG',
  '35500001', '(37) 3221-4567', '12345678000190', 'LOJA MODELO');
INSERT INTO filial (Codigofilial, Nomefilial) VALUES (1, 'MATRIZ');
INSERT INTO receber (Controle, CodigoNota, Controles, Data, CodigoCliente, Nome, CodigoFilial,
  filial, NomeFilial, usuario, CodigoParcela, DescParcela, Condicaovenda, Condicao, Aplicacao,
  especie, Tipo, Parcela, tipopagamento, TipoRecebimento, DataEmissao, DataVenc, DataQuitacao,
  DataPago, Valor, Total, TotalPg, valororiginal, Mdias, Pago, NFCancelada, nfce, serienfce,
  datanfce)
SELECT n, note, CONCAT(note, '-', k), emis, cli,
  CONCAT(ELT(1 + cli % 28, 'MARIA', 'ANA', 'FRANCISCA', 'ANTÔNIA', 'ADRIANA', 'JULIANA', 'MÁRCIA',
    'FERNANDA', 'PATRÍCIA', 'ALINE', 'SANDRA', 'CAMILA', 'JOSÉ', 'JOÃO', 'ANTÔNIO', 'FRANCISCO',
    'CARLOS', 'PAULO', 'PEDRO', 'LUCAS', 'LUIZ', 'MARCOS', 'LUÍS', 'GABRIEL', 'SEBASTIÃO',
    'GERALDO', 'FÁBIO', 'SÉRGIO'), ' ',
    ELT(1 + (cli DIV 28) % 42, 'SILVA', 'SANTOS', 'OLIVEIRA', 'SOUZA', 'RODRIGUES', 'FERREIRA',
    'ALVES', 'PEREIRA', 'LIMA', 'GOMES', 'COSTA', 'RIBEIRO', 'MARTINS', 'CARVALHO', 'ALMEIDA',
    'LOPES', 'SOARES', 'FERNANDES', 'VIEIRA', 'BARBOSA', 'ROCHA', 'DIAS', 'NASCIMENTO',
    'ANDRADE', 'MOREIRA', 'NUNES', 'MARQUES', 'MACHADO', 'MENDES', 'FREITAS', 'CARDOSO', 'RAMOS',
    'GONÇALVES', 'SANTANA', 'TEIXEIRA', 'D''ÁVILA', 'CASTRO', 'ARAÚJO', 'RESENDE', 'FARIA',
    'TAVARES', 'CAMPOS'), ' ',
    ELT(1 + (cli DIV 1176) % 18, 'DA SILVA', 'DOS SANTOS', 'DE SOUZA', 'PINTO', 'MOURA', 'CUNHA',
    'BORGES', 'REIS', 'MELO', 'PIRES', 'DUARTE', 'COELHO', 'CORRÊA', 'FONSECA', 'BRAGA', 'XAVIER',
    'PRADO', 'VAZ')),
  1, 'MATRIZ', 'MATRIZ', 'CAIXA', plano,
  IF(plano = -1, 'SEM PLANO', CONCAT(app, ' ', plano, 'X')), app, CONCAT(app, ' ', k, '/4'), app,
  app, '2', k, kind, kind, emis, venc, quit, quit, valor, valor * 4,
  CASE WHEN pago = 'F' THEN valor WHEN quit IS NULL THEN NULL
       ELSE ROUND(valor * (1 + GREATEST(DATEDIFF(quit, venc), 0) * 0.0033), 2) END,
  valor, IF(quit IS NULL, NULL, GREATEST(DATEDIFF(quit, venc), 0)), pago, canc, nfce,
  IF(nfce IS NULL, NULL, 1), IF(nfce IS NULL, NULL, emis)
FROM (SELECT *,
    CASE WHEN st < 69 THEN 'S' WHEN st = 69 THEN 'F' WHEN st < 85 THEN NULL ELSE 'N' END AS pago,
    IF(st < 69, LEAST(DATE '2026-06-30', GREATEST(emis, venc + INTERVAL late DAY)), NULL) AS quit,
    IF(st < 69, ELT(1 + (h4 DIV 41) % 20, 'Dinheiro', 'Dinheiro', 'Dinheiro', 'Dinheiro',
      'Dinheiro', 'Dinheiro', 'DINHEIRO', 'DINHEIRO', 'Dpc', 'Pix', 'Pix', 'Pix', 'Pix', 'PIX',
      'Cartão de Credito', 'CARTÃO CREDITO', 'Cartao de Credito', 'Cartão de Debito', 'Cheque',
      ''), NULL) AS kind
  FROM (SELECT seq AS n, note, h4, 1 + h1 % 20000 AS cli, 1 + (seq - 1) % 4 AS k,
      DATE '2022-01-01' + INTERVAL h2 % 1521 DAY AS emis,
      DATE '2022-01-01' + INTERVAL (h2 % 1521 + 30 * (1 + (seq - 1) % 4)) DAY AS venc,
      h3 % 100 AS st, CAST(h4 % 41 AS SIGNED) - 10 AS late,
      CASE WHEN (h1 DIV 20000) % 100 < 85 THEN 'CREDIARIO'
           WHEN (h1 DIV 20000) % 100 < 97 THEN 'CARTAO' ELSE 'CHEQUE' END AS app,
      IF(h5 % 100 < 2, -1, 1 + (h5 DIV 100) % 7) AS plano,
      IF((h5 DIV 1000) % 100 < 2, 'S', 'N') AS canc,
      CASE WHEN (h5 DIV 100000) % 100 < 30 THEN 5000 + note
           WHEN (h5 DIV 100000) % 100 = 30 THEN 0 END AS nfce,
      ROUND(20 + ((h2 DIV 1521) % 48000) / 100, 2) AS valor
    FROM (SELECT seq, 100000 + (seq - 1) DIV 4 AS note, CRC32((seq - 1) DIV 4) AS h1,
        CRC32((seq - 1) DIV 4 + 1000003) AS h2, CRC32(seq + 2000003) AS h3,
        CRC32(seq + 3000017) AS h4, CRC32((seq - 1) DIV 4 + 4000037) AS h5
      FROM seq_1_to_1000000) AS h) AS b) AS g;
INSERT INTO caixa (Controle, CodigoNota, CodigoCliente, Descricao, Data, Credito, Debito, Opcao,
  Tipo, Usuario, Tp, Condicao, Hora, Turno, especie, codigofilial, filial, es, valor,
  numeroautenticacao)
SELECT seq, 100000 + h1 % 250000, IF(tipo = 'DESPESA', NULL, 1 + h1 % 20000),
  IF(tipo = 'DESPESA', CONCAT('DESPESA ', ELT(1 + h2 % 5, 'ENERGIA', 'ALUGUEL', 'FRETE',
    'MATERIAL DE LIMPEZA', 'VALE TRANSPORTE')), CONCAT('RECEBIMENTO CLIENTE ', 1 + h1 % 20000)),
  DATE '2022-01-01' + INTERVAL h2 % 1642 DAY, IF(es = 'E', amount, 0), IF(es = 'S', amount, 0),
  '2', tipo, 'CAIXA', '1', IF(tipo = 'DESPESA', 'DINHEIRO', UPPER(tipo)),
  CONCAT(LPAD(8 + h3 % 10, 2, '0'), ':', LPAD((h3 DIV 10) % 60, 2, '0'), ':00'),
  IF(h3 % 10 < 5, '1', '2'), IF(es = 'E', 'Recebimento Crediario', 'Saida de Caixa'), 1, 'MATRIZ',
  es, amount, seq
FROM (SELECT seq, h1, h2, h3, tipo,
    IF(tipo = 'DESPESA' OR (h3 DIV 100) % 20 = 0, 'S', 'E') AS es,
    ROUND(5 + (h2 DIV 1642) % 50000 / 100, 2) AS amount
  FROM (SELECT seq, CRC32(seq + 5000011) AS h1, CRC32(seq + 6000007) AS h2,
      CRC32(seq + 7000003) AS h3,
      ELT(1 + CRC32(seq + 8000009) % 20, 'CREDITO', 'CREDITO', 'CREDITO', 'CREDITO', 'CREDITO',
        'CREDITO', 'CREDITO', 'CREDITO', 'CREDITO', 'PIX', 'PIX', 'PIX', 'PIX', 'DINHEIRO',
        'DINHEIRO', 'DESPESA', 'DESPESA', 'DESPESA', 'credito', 'credito') AS tipo
    FROM seq_1_to_1000000) AS h) AS c;
INSERT INTO pagar (Controle, NOTA, CodigoFornecedor, CodigoFilial, Nome, DataEmissao, Datavenc,
  DataQuitacao, VALOR, Posicao, Pago)
SELECT seq, CONCAT('NF', seq), 1 + h1 % 300, 1, CONCAT('FORNECEDOR ', 1 + h1 % 300),
  DATE '2022-01-01' + INTERVAL h2 % 1612 DAY, DATE '2022-01-01' + INTERVAL (h2 % 1612 + 30) DAY,
  IF(h1 % 10 < 6, DATE '2022-01-01' + INTERVAL (h2 % 1612 + 25 + h1 % 11) DAY, NULL),
  ROUND(50 + (h2 DIV 1612) % 500000 / 100, 2), IF(h1 % 10 < 6, 'Q', 'A'), IF(h1 % 10 < 6, 'S', 'N')
FROM (SELECT seq, CRC32(seq + 9000011) AS h1, CRC32(seq + 9100003) AS h2
  FROM seq_1_to_50000) AS h;
SQL
fi

# The listing's preview on 1,000,000 open installments: the 1M shop with
# every settlement undone.
db=benchopen1000000
if [ "$("${sql[@]}" -N -e "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema='$db' AND table_name='receber'")" = 0 ] ||
   [ "$("${sql[@]}" -N -e "SELECT COUNT(*) FROM $db.receber WHERE DataQuitacao IS NULL")" != 1000000 ]; then
  echo "preparing 1,000,000 open installments in $db ..."
  "${sql[@]}" -e "DROP DATABASE IF EXISTS $db; CREATE DATABASE $db"
  "${sql[@]}" "$db" <"$root/data/schema.sql"
  "${sql[@]}" "$db" -e "INSERT INTO configuracao SELECT * FROM bench1m.configuracao;
    INSERT INTO receber SELECT * FROM bench1m.receber;
    UPDATE receber SET DataQuitacao = NULL, Pago = NULL, NFCancelada = 'N',
      CodigoParcela = IF(CodigoParcela = -1, 1, CodigoParcela);"
fi

"$build/bin/bench_settlement" "$port" benchpost1000000 benchpost10000 200
"$build/bin/bench_dataset" "$port" bench10000 bench100000 "${1:-1000}"
"$build/bin/bench_reports" "$port" benchopen10000 benchopen100000 benchopen1000000
# The live list on 1,000,000 installments (it marks rows in a column no
# report reads and puts them back). 10,000,000 is not generated: it would
# pass 30 minutes on the bench machine.
echo "live list on 10,000,000 installments: skipped (generating it passes 30 minutes here)"
"$build/bin/bench_receber" "$port" bench100000 bench1m
"$build/bin/bench_sales" "$port" benchsales
"$build/bin/bench_refinancing" "$port" benchrefin100000 100
"$build/bin/bench_summaries" "$port" bench1m 5
"$build/bin/bench_search" "$port" bench1m 5
echo "(the bench server keeps running in .bench/; stop it with scripts/mariadb-private.sh stop .bench)"
